// Every command that writes a file, over every kind of thing its output can name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

// Takes what arrives at a FIFO, a terminal or a socket while a command runs, so the command never
// waits for a reader and the test never waits for a writer that failed.
class Collector {
 public:
  // `descriptor` is readable, or a listening socket whose connections are read.
  Collector(int descriptor, bool listening)
      : descriptor_(descriptor), thread_([this, listening] { collect(listening); }) {}
  // Joins the thread even when a test leaves before its check; destroying a std::thread that is
  // still joinable would end the whole process.
  ~Collector() { finish(); }

  // What arrived; call once the command has ended.
  const std::string& finish() {
    // Must come before the join: a FIFO held open for writing never reaches its end, so the flag
    // is what lets the thread leave its loop.
    stop_ = true;
    // The check and the destructor both come through here; the second call finds nothing to join
    // and returns the same bytes.
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  // Reads whatever `descriptor` has; false when it reached its end.
  bool drain(int descriptor) {
    char buffer[4096];
    for (;;) {
      // The descriptor has to be non-blocking, as the loop reads until nothing is left. An empty
      // one gives EAGAIN and returns true; a read of 0 or another error counts as the end.
      const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
      if (got > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }
  void collect(bool listening) {
    // With a listening socket there is no source until a connection is accepted; until then -1
    // makes the loop poll the listener instead.
    int source = listening ? -1 : descriptor_;
    for (;;) {
      // Loaded before the poll on purpose. What the command wrote before the flag was set is then
      // seen by this poll; loaded afterwards, bytes arriving just after an empty poll could be
      // missed.
      const bool last = stop_;  // the command has ended: take what is left, then stop
      pollfd wait{source >= 0 ? source : descriptor_, POLLIN, 0};
      // Waiting at most 20 ms bounds how long finish() is held up when nothing arrives; once the
      // command has ended there is nothing to wait for, so the poll returns at once.
      const bool ready = ::poll(&wait, 1, last ? 0 : 20) > 0;
      if (ready && source < 0) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
        // requested here; otherwise drain would block. The loop then goes round to poll the
        // connection itself.
        source = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK);
        continue;
      }
      // Two ways out: the source reached its end, or the command has ended and nothing is ready.
      // If data is still ready after the end, the loop goes round again until it is used up.
      if ((ready && !drain(source)) || (last && !ready)) break;
    }
    // Closes only the connection accepted here; the descriptor passed in belongs to the caller.
    if (listening && source >= 0) ::close(source);
  }

  int descriptor_;
  // Atomic because the test's thread sets it while the collecting thread reads it.
  std::atomic<bool> stop_ = false;
  // Needs no lock: only the collecting thread appends, and finish() hands it out after the join.
  std::string bytes_;
  // Declared last, so that the flag and the buffer are ready before the thread starts using them.
  std::thread thread_;
};

struct Descriptor {
  // A negative value means nothing to close, so a failed open needs no special handling.
  int value = -1;
  ~Descriptor() {
    if (value >= 0) ::close(value);
  }
};

// A target: made before the command runs, checked after it.
struct Target {
  std::filesystem::path path;
  // Members are destroyed in reverse order, so the collector declared below joins its thread
  // before these close; the thread never polls a descriptor that is already closed.
  std::vector<std::unique_ptr<Descriptor>> descriptors;  // closed after the collector stops
  std::unique_ptr<Collector> collector;                  // for the targets read as they are written
  std::function<void(const std::string& expected)> check;
};

std::string textOf(const std::filesystem::path& path) { return fileText(path); }

mode_t modeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  // Keeps the permission bits and drops the file type: a regular file's 0100600 becomes 0600,
  // which the checks can compare directly.
  return status.st_mode & 07777;
}

struct TargetKind {
  const char* name;
  // An ASSERT inside this function leaves only the function itself, so the caller has to look for
  // a fatal failure before going on.
  std::function<void(const std::filesystem::path& folder, Target& target)> make;
};

// Each entry sets the path and the check. The first four are files or links whose content is read
// back from disk; the last three are streams that need a collector running before the command
// starts.
const TargetKind kTargetKinds[] = {
    {"NewFile",
     [](const std::filesystem::path& folder, Target& target) {
       target.path = folder / "new.out";
       target.check = [path = target.path](const std::string& expected) {
         EXPECT_EQ(textOf(path), expected);
       };
     }},
    {"FileKeepsItsMode",
     [](const std::filesystem::path& folder, Target& target) {
       target.path = folder / "old.out";
       writeBytes(target.path, {'o', 'l', 'd'});
       std::filesystem::permissions(target.path, std::filesystem::perms(0600));
       target.check = [path = target.path](const std::string& expected) {
         EXPECT_EQ(textOf(path), expected);
         EXPECT_EQ(modeOf(path), 0600u);
       };
     }},
    {"LinkStaysALinkToTheNewFile",
     [](const std::filesystem::path& folder, Target& target) {
       std::filesystem::create_directory(folder / "real");
       writeBytes(folder / "real" / "file.out", {'o', 'l', 'd'});
       std::filesystem::permissions(folder / "real" / "file.out", std::filesystem::perms(0640));
       target.path = folder / "link.out";
       // The link text is relative and is compared as text afterwards, so both replacing the link
       // and rewriting it as an absolute path would fail.
       std::filesystem::create_symlink("real/file.out", target.path);
       target.check = [folder, path = target.path](const std::string& expected) {
         EXPECT_TRUE(std::filesystem::is_symlink(path));
         EXPECT_EQ(std::filesystem::read_symlink(path), "real/file.out");
         EXPECT_EQ(textOf(folder / "real" / "file.out"), expected);
         EXPECT_EQ(modeOf(folder / "real" / "file.out"), 0640u);
       };
     }},
    {"DanglingLinkGetsItsFile",
     [](const std::filesystem::path& folder, Target& target) {
       target.path = folder / "dangling.out";
       // The link's file does not exist yet. The output has to appear under the name it points to,
       // with the link itself left in place.
       std::filesystem::create_symlink("made.out", target.path);
       target.check = [folder, path = target.path](const std::string& expected) {
         EXPECT_TRUE(std::filesystem::is_symlink(path));
         EXPECT_EQ(textOf(folder / "made.out"), expected);
       };
     }},
    {"Fifo",
     [](const std::filesystem::path& folder, Target& target) {
       target.path = folder / "pipe.out";
       ASSERT_EQ(::mkfifo(target.path.c_str(), 0600), 0);
       // Read and write: the open never waits, and a writer's close is no end of the file.
       auto& reader = *target.descriptors.emplace_back(std::make_unique<Descriptor>());
       reader.value = ::open(target.path.c_str(), O_RDWR | O_NONBLOCK);
       ASSERT_GE(reader.value, 0);
       target.collector = std::make_unique<Collector>(reader.value, false);
       // Captures the target by reference because the collector lives in it. That holds as long as
       // the target stays where it was made, which the test ensures by keeping it as a local.
       target.check = [&target](const std::string& expected) {
         EXPECT_EQ(target.collector->finish(), expected);
         EXPECT_TRUE(std::filesystem::is_fifo(target.path));
       };
     }},
    {"Terminal",
     [](const std::filesystem::path&, Target& target) {
       auto& master = *target.descriptors.emplace_back(std::make_unique<Descriptor>());
       master.value = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
       ASSERT_GE(master.value, 0);
       // The terminal side can be opened only after the master has been granted and unlocked, so
       // these two calls come before the open below.
       ASSERT_EQ(::grantpt(master.value), 0);
       ASSERT_EQ(::unlockpt(master.value), 0);
       target.path = ::ptsname(master.value);
       // Held open, in raw mode, so that the bytes pass unchanged and the terminal stays.
       auto& terminal = *target.descriptors.emplace_back(std::make_unique<Descriptor>());
       terminal.value = ::open(target.path.c_str(), O_RDWR | O_NOCTTY);
       ASSERT_GE(terminal.value, 0);
       termios mode{};
       ASSERT_EQ(::tcgetattr(terminal.value, &mode), 0);
       ::cfmakeraw(&mode);
       // Without raw mode the terminal's output processing could turn "\n" into "\r\n", and the
       // collected bytes would differ from the reference.
       ASSERT_EQ(::tcsetattr(terminal.value, TCSANOW, &mode), 0);
       target.collector = std::make_unique<Collector>(master.value, false);
       target.check = [&target](const std::string& expected) {
         EXPECT_EQ(target.collector->finish(), expected);
         EXPECT_TRUE(std::filesystem::is_character_file(target.path));
       };
     }},
    {"Socket",
     [](const std::filesystem::path& folder, Target& target) {
       target.path = folder / "socket.out";
       auto& listener = *target.descriptors.emplace_back(std::make_unique<Descriptor>());
       listener.value = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
       ASSERT_GE(listener.value, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       // Strictly less, which leaves room for the terminating null that strcpy writes.
       ASSERT_LT(target.path.native().size(), sizeof address.sun_path);
       std::strcpy(address.sun_path, target.path.c_str());
       ASSERT_EQ(::bind(listener.value, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       // Listening begins before the command runs, so its connection can be queued even if the
       // collector has not accepted it yet.
       ASSERT_EQ(::listen(listener.value, 1), 0);
       target.collector = std::make_unique<Collector>(listener.value, true);
       target.check = [&target](const std::string& expected) {
         EXPECT_EQ(target.collector->finish(), expected);
         EXPECT_TRUE(std::filesystem::is_socket(target.path));
       };
     }},
};

// The commands that write a file; OUT stands for their output, LIB for a library of one book.
struct WritingCommand {
  const char* name;
  const char* arguments;
  // Set for commands that open LIB as a library; these must refuse its own files as output.
  // compress and decompress only take a plain file from that folder, so it stays false for them.
  bool readsTheLibrary = false;
};

const WritingCommand kWritingCommands[] = {
    {"extract", "extract LIB --number 1 -o OUT", true},
    {"extractUtf8", "extract LIB --number 1 --utf8 -o OUT", true},
    {"compress", "compress LIB/book.txt OUT"},
    {"decompress", "decompress LIB/book.lzh OUT"},
    {"preview", "preview LIB --number 1 --page 2 --png OUT", true},
    {"screenshot", "read --library LIB --keys 'select 5' --screenshot OUT", true},
    {"font", "font --png OUT"},
};

class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(library);
    writeContainer(library, 0x1209, {{"one", "Book one", "", "", "", numberedLines(40)}});
    const std::string text = numberedLines(40);
    writeBytes(library / "book.txt", {text.begin(), text.end()});
    const std::vector<std::uint8_t> stream =
        tools::compressBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    writeBytes(library / "book.lzh", stream);
  }
  // Runs in `folder`, so that a file named "-" would be seen there, on a reader started afresh.
  CommandRun run(const WritingCommand& command, const std::string& output) const {
    std::filesystem::remove(library / "state.rms");
    std::string arguments = command.arguments;
    if (const std::size_t at = arguments.find("LIB"); at != std::string::npos)
      arguments.replace(at, 3, quoted(library));
    arguments.replace(arguments.find("OUT"), 3, output);
    return runCommandLine(
        "cd " + quoted(folder.path()) + " && " + quoted(VEXO_CLI_PATH) + " " + arguments,
        scratch.path());
  }

  // Captured output and the library are kept apart from the folder of targets, which can thus be
  // emptied between runs without losing them.
  TempFolder scratch;
  TempFolder folder;
  std::filesystem::path library = scratch / "library";
};

TEST_F(OutputsTest, EveryCommandWritesEveryKindOfTarget) {
  for (const WritingCommand& command : kWritingCommands) {
    // Standard output is the reference: the same bytes must reach every other target.
    const CommandRun toStandardOutput = run(command, "-");
    ASSERT_EQ(toStandardOutput.status, 0) << command.name << ": " << toStandardOutput.errors;
    const std::string& expected = toStandardOutput.out;
    // Guards the reference itself: if it were empty, targets that received nothing would pass.
    EXPECT_GT(expected.size(), 10u) << command.name;
    EXPECT_FALSE(std::filesystem::exists(folder / "-")) << command.name;
    for (const TargetKind& kind : kTargetKinds) {
      SCOPED_TRACE(std::string(command.name) + " to " + kind.name);
      std::filesystem::remove_all(folder.path());
      std::filesystem::create_directory(folder.path());
      // Made anew in each round, so its thread has stopped and its descriptors are closed before
      // the folder is emptied for the next kind.
      Target target;
      kind.make(folder.path(), target);
      if (::testing::Test::HasFatalFailure()) return;
      const CommandRun written = run(command, quoted(target.path));
      EXPECT_EQ(written.status, 0) << written.errors;
      target.check(expected);
      for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // A name with ".partial" left in the folder would mean that a temporary file outlived a
        // successful run.
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
            << entry.path();
      }
    }
  }
}

TEST_F(OutputsTest, AnOutputThatCannotBeWrittenIsNamedWithWhatToDo) {
  writeBytes(folder / "kept.out", {'k', 'e', 'p', 't'});
  const struct {
    const char* name;
    std::string output;
    std::string says;
  } cases[] = {
      {"MissingFolder", quoted(folder / "nowhere" / "x.out"),
       "cannot write " + (folder / "nowhere" / "x.out").string() + ": the folder " +
           (folder / "nowhere").string() + " does not exist; create it first"},
      {"Folder", quoted(folder.path()),
       "cannot write " + folder.path().string() + ": it is a folder; name a file in it"},
      {"FileAsFolder", quoted(folder / "kept.out" / "x.out"),
       (folder / "kept.out").string() + " is not a folder"},
      {"SocketWithoutListener", quoted(folder / "socket"), "cannot connect to the socket"},
  };
  {
    // bind creates the socket's file and close leaves it behind, so the path exists but a
    // connection to it is refused.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder / "socket").c_str());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);  // bound, never listening
  }
  for (const WritingCommand& command : kWritingCommands) {
    for (const auto& c : cases) {
      const CommandRun failed = run(command, c.output);
      EXPECT_EQ(failed.status, 1) << command.name << " " << c.name;
      EXPECT_NE(failed.errors.find(c.says), std::string::npos)
          << command.name << " " << c.name << ": " << failed.errors;
    }
  }
  // Checked after all the commands: failing on a path below this file must not have touched the
  // file.
  EXPECT_EQ(fileText(folder / "kept.out"), "kept");
}

// An output that names a file of the library the command reads would replace it: a container
// and its books, or the saved state.
TEST_F(OutputsTest, AnOutputInTheLibrarysOwnFilesIsRefused) {
  std::filesystem::create_symlink("1209.vbd", library / "link.vbd");
  std::filesystem::create_symlink("121d.vbd", library / "fresh.png");
  const std::vector<std::uint8_t> container = readBytes(library / "1209.vbd");
  for (const WritingCommand& command : kWritingCommands) {
    if (!command.readsTheLibrary) continue;
    for (const char* name : {"1209.vbd", "link.vbd", "121d.vbd", "state.rms", "fresh.png"}) {
      const std::filesystem::path output = library / "." / name;
      const CommandRun refused = run(command, quoted(output));
      EXPECT_EQ(refused.status, 1) << command.name << " " << name;
      EXPECT_NE(refused.errors.find(" " + output.string() + " is a file of the library " +
                                    library.string() +
                                    ": writing there would replace it; give another file"),
                std::string::npos)
          << command.name << " " << name << ": " << refused.errors;
      EXPECT_EQ(readBytes(library / "1209.vbd"), container) << command.name << " " << name;
      EXPECT_FALSE(std::filesystem::exists(library / "121d.vbd")) << command.name << " " << name;
    }
  }
  // A container named as the library is one of its files too.
  const CommandRun refused = run({"extract", "extract LIB/1209.vbd --number 1 -o OUT", true},
                                 quoted(library / "link.vbd"));
  EXPECT_EQ(refused.status, 1) << refused.errors;
  EXPECT_EQ(readBytes(library / "1209.vbd"), container);
}

// Every entry under `folder`: a file by its bytes, a link by what it names, a folder by its name.
std::map<std::string, std::string> treeOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "/";
    } else {
      tree[name] = textOf(entry.path());
    }
  }
  return tree;
}

// No command, whether it reads a library or not, replaces or makes a file of any library, however
// the output reaches it: through "..", through links to it, to where one would be or to a folder
// on the way, or as a container or state store under another name.
TEST_F(OutputsTest, NoOutputReplacesOrMakesAFileOfALibrary) {
  const std::filesystem::path guarded = scratch / "guarded";  // a library none of them reads
  const std::filesystem::path elsewhere = scratch / "elsewhere";
  // Made afresh for each run, so that each is checked on its own.
  const auto makeLibraryFiles = [&] {
    std::filesystem::remove_all(guarded);
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(guarded / "sub");
    std::filesystem::create_directories(elsewhere / "deep");
    writeContainer(guarded, 0x1209, {{"kept", "Kept", "", "", "", numberedLines(3)}});
    writeBytes(guarded / "state.rms", {0, 0, 0, 0, 0x7F, 0x41, 0x5A, 0x53});  // a store, empty
    std::filesystem::copy_file(guarded / "1209.vbd", elsewhere / "books.vbd");
    std::filesystem::copy_file(guarded / "state.rms", elsewhere / "bookmarks.bak");
  };
  makeLibraryFiles();
  const std::filesystem::path container = std::filesystem::canonical(guarded / "1209.vbd");
  const struct {
    const char* name;
    std::function<void()> link;    // made in the command's folder
    std::filesystem::path output;  // from the command's folder
    std::string says;
  } cases[] = {
      {"ContainerThroughDotDot",
       {},
       guarded / "sub" / ".." / "1209.vbd",
       " is a book container (it begins with \"VBD1\"): writing there would replace it and its "
       "books; give another file"},
      {"LinkToAContainer",
       [&] {
         std::filesystem::create_symlink(guarded / "1209.vbd", folder / "linked.png");
         std::filesystem::create_symlink("linked.png", folder / "chain.png");
       },
       "chain.png", " (a link to " + container.string() + ") is a book container"},
      {"StateStoreThroughALinkedFolder",
       [&] { std::filesystem::create_symlink(guarded, folder / "library"); }, "library/state.rms",
       " is a reader's state store (it ends with the store's trailer): writing there would "
       "replace the bookmarks it keeps; give another file"},
      {"LinkToWhereAContainerWouldBe",
       [&] { std::filesystem::create_symlink(guarded / "121d.vbd", folder / "fresh.png"); },
       "fresh.png",
       " (a link to " + (container.parent_path() / "121d.vbd").string() +
           ") is named as a library's book container (1209.vbd to 121d.vbd): the reader would "
           "take what is written there for one; give another file"},
      {"ContainerNameInAnyFolder",
       {},
       elsewhere / "120a.vbd",
       " is named as a library's book container"},
      {"StateStoreNameInAnyFolder",
       {},
       elsewhere / "deep" / "state.rms",
       " is named as a library's state store (state.rms): the reader would take what is written "
       "there for its bookmarks; give another file"},
      {"ContainerUnderAnotherName", {}, elsewhere / "books.vbd", " is a book container"},
      // The kernel takes ".." after the link: the file is elsewhere/bookmarks.bak.
      {"StateStoreUnderAnotherNameBeyondALinkedFolder",
       [&] { std::filesystem::create_symlink(elsewhere / "deep", folder / "deep"); },
       "deep/../bookmarks.bak", " is a reader's state store"},
  };
  const auto guardedBefore = treeOf(guarded);
  const auto elsewhereBefore = treeOf(elsewhere);
  for (const WritingCommand& command : kWritingCommands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command.name) + " to " + c.name);
      makeLibraryFiles();
      std::filesystem::remove_all(folder.path());
      std::filesystem::create_directory(folder.path());
      if (c.link) c.link();
      const auto folderBefore = treeOf(folder.path());
      const CommandRun refused = run(command, quoted(c.output));
      EXPECT_EQ(refused.status, 1) << refused.errors;
      EXPECT_NE(
          refused.errors.find(
              "vexobook " +
              std::string(command.arguments).substr(0, std::string(command.arguments).find(' ')) +
              ": " + c.output.string() + c.says),
          std::string::npos)
          << refused.errors;
      EXPECT_EQ(treeOf(guarded), guardedBefore);
      EXPECT_EQ(treeOf(elsewhere), elsewhereBefore);
      EXPECT_EQ(treeOf(folder.path()), folderBefore);
    }
  }
}

}  // namespace
}  // namespace vexo::test
