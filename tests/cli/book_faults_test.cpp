// The book commands under faults: interrupted and killed at random moments, racing each other
// through a link, meeting files that are no files, and books too large to hold. Every run is
// bounded by `timeout`, so a command that would wait for ever fails the test instead.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/library/library_books.h"

namespace vexo {
namespace {

// Runs the real command through a shell in a temporary folder that holds a library and a TMPDIR,
// both created anew for each test, and judges it mostly by what is left on disk. Commands go
// through shell(), and vexobook() adds a limit of 60 seconds to that. The tests make their books
// with writeBooks() or the support helpers, disturb the command, then read the library with ids(),
// which opens it in this process instead of trusting the command's own output. leftBehind()
// searches the two folders for temporary names.
class BookFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(library);
    std::filesystem::create_directory(temporary);
  }

  // Runs a shell command line in which VEXOBOOK stands for the command, with TMPDIR of its own.
  test::CommandRun shell(const std::string& script) const {
    // TMPDIR is exported so that the command inherits it, which puts its temporary files where
    // leftBehind() looks. VEXOBOOK is expanded by this same shell and needs no export; scripts
    // write it in double quotes so that a path with spaces stays one word.
    std::string line = "TMPDIR=" + test::quoted(temporary) +
                       "; export TMPDIR; VEXOBOOK=" + test::quoted(VEXO_CLI_PATH) + "; " + script;
    // The script already holds quoted paths, so the whole line is quoted once more to reach sh -c
    // as a single argument.
    return test::runCommandLine("sh -c " + shellQuoted(line), folder.path());
  }
  test::CommandRun vexobook(const std::string& arguments) const {
    return shell("timeout 60 \"$VEXOBOOK\" " + arguments);
  }
  // Nothing is special to the shell inside single quotes except the quote itself, so each one
  // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  static std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

  // Books of about 80 KiB of stream each: with --container-size 64K each takes a container.
  std::vector<std::filesystem::path> writeBooks(int count) const {
    std::vector<std::filesystem::path> books;
    for (int k = 0; k < count; ++k) {
      const std::vector<std::uint8_t> prose =
          test::generateRussianProse(12000, static_cast<std::uint32_t>(k + 1));
      // The test of killed runs expects the ids book0, book1 and book2, which come from these file
      // names, so the two must change together.
      const std::filesystem::path path = folder / ("book" + std::to_string(k) + ".txt");
      test::writeBytes(path, prose);
      books.push_back(path);
    }
    return books;
  }
  std::string quotedAll(const std::vector<std::filesystem::path>& paths) const {
    std::string text;
    for (const std::filesystem::path& path : paths) text += " " + test::quoted(path);
    return text;
  }
  static std::set<std::string> ids(const std::filesystem::path& folder) {
    const tools::LibraryBooks books(folder);
    std::set<std::string> found;
    for (const tools::LibraryBook& book : books.books()) found.insert(book.id);
    return found;
  }
  // Looks at the top level of both folders only. A name counts if it has ".partial-" anywhere or
  // starts with "vexobook-"; rfind with position 0 can match only at the start.
  std::vector<std::string> leftBehind() const {
    std::vector<std::string> names;
    for (const std::filesystem::path& place : {library, temporary}) {
      for (const auto& entry : std::filesystem::directory_iterator(place)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".partial-") != std::string::npos || name.rfind("vexobook-", 0) == 0)
          names.push_back(name);
      }
    }
    return names;
  }

  // Must stay above library and temporary: members are initialised in order of declaration, and
  // both paths are built from it.
  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
  std::filesystem::path temporary = folder / "tmp";
};

TEST_F(BookFaultsTest, AnInterruptedAddIsAllInOrAllOut) {
  const std::vector<std::filesystem::path> books = writeBooks(3);
  for (int run = 0; run < 12; ++run) {
    // Each round starts from an empty library, so the count below comes from this run alone.
    std::filesystem::remove_all(library);
    std::filesystem::create_directory(library);
    // Interrupts spread over the run, from its start to past its end.
    const std::string delay = "0.0" + std::to_string(run * 4 / 10) + std::to_string(run * 4 % 10);
    // The command runs in the background so that $! gives its process id to kill. An error from
    // kill is dropped because the command may have ended already, and wait makes sure it is gone
    // before the library is read. A shell without job control starts background commands with
    // SIGINT ignored, so the signal acts only if the command installs its own handler.
    const test::CommandRun interrupted =
        shell("\"$VEXOBOOK\" add -q --container-size 64K " + test::quoted(library) +
              quotedAll(books) + " & sleep " + delay + "; kill -INT $! 2>/dev/null; wait $!");
    const std::size_t added = ids(library).size();
    // Each book takes a container of its own, so one add writes several files; 1 or 2 books would
    // mean that an interrupt left part of the work in place.
    EXPECT_TRUE(added == 0 || added == 3)
        << added << " books after an interrupt at " << delay << " s: " << interrupted.errors;
  }
}

TEST_F(BookFaultsTest, WhatKilledRunsLeaveIsRemovedByTheNextRun) {
  const std::vector<std::filesystem::path> books = writeBooks(3);
  for (int run = 0; run < 12; ++run) {
    // The delay is run * 4 milliseconds written as two digits: run 3 gives 12 and "0.012", run 11
    // gives "0.044". The pattern holds up to 99 ms, so at most 25 rounds at this step.
    const std::string delay = "0.0" + std::to_string(run * 4 / 10) + std::to_string(run * 4 % 10);
    // SIGKILL cannot be caught, so a killed run has no chance to tidy up. The library is not
    // emptied between rounds, so leftovers may pile up, and --replace lets books stored by an
    // earlier round be added again.
    shell("\"$VEXOBOOK\" add -q --replace --container-size 64K " + test::quoted(library) +
          quotedAll(books) + " & sleep " + delay + "; kill -KILL $! 2>/dev/null; wait $!");
  }
  const test::CommandRun next =
      vexobook("add -q --replace --container-size 64K " + test::quoted(library) + quotedAll(books));
  ASSERT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(leftBehind(), std::vector<std::string>{});
  EXPECT_EQ(ids(library), (std::set<std::string>{"book0", "book1", "book2"}));
}

TEST_F(BookFaultsTest, AddsThroughALinkIntoAnotherLibraryLoseNoBook) {
  const std::filesystem::path other = folder / "other";
  std::filesystem::create_directory(other);
  test::writeContainer(other, 0x1209, {{"first", "", "", "", "", "first text"}});
  // The link's target is relative to the library folder that holds the link. Both libraries now
  // share one container file, so the two adds of a round compete for it under different paths.
  std::filesystem::create_symlink("../other/1209.vbd", library / "1209.vbd");
  std::set<std::string> reported;
  for (int round = 0; round < 8; ++round) {
    const std::string ours = "ours" + std::to_string(round);
    const std::string theirs = "theirs" + std::to_string(round);
    test::writeBytes(folder / (ours + ".txt"), test::bytesOf("text of " + ours));
    test::writeBytes(folder / (theirs + ".txt"), test::bytesOf("text of " + theirs));
    // An id is echoed only after its add exits with 0, so the output lists just the books the
    // command claimed to have stored. An add that fails is not reported and need not be found
    // later.
    const test::CommandRun race =
        shell("(\"$VEXOBOOK\" add -q " + test::quoted(library) + " " +
              test::quoted(folder / (ours + ".txt")) + " && echo " + ours +
              ") & (\"$VEXOBOOK\" add -q " + test::quoted(other) + " " +
              test::quoted(folder / (theirs + ".txt")) + " && echo " + theirs + ") & wait");
    std::istringstream lines(race.out);
    for (std::string id; std::getline(lines, id);) reported.insert(id);
  }
  const std::set<std::string> stored = ids(other);
  for (const std::string& id : reported) EXPECT_EQ(stored.count(id), 1u) << id << " was lost";
  // Eight rounds make 16 adds. Requiring 8 successes keeps the loop above from passing merely
  // because nothing was reported.
  EXPECT_GE(reported.size(), 8u);
}

TEST_F(BookFaultsTest, WhatIsNoFileIsSkippedOrRefusedAndNeverWaitedOn) {
  test::writeContainer(library, 0x1209, {{"kept", "Kept", "", "", "", "kept text"}});
  // Follows 1209 in hexadecimal, so the strange entry bears a container's name beside the good
  // one.
  const std::filesystem::path strange = library / "120a.vbd";
  const struct {
    const char* what;
    std::function<void()> make;
    bool container;  // a command given its path takes it for a container (a folder is a library)
  } kinds[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(strange.c_str(), 0600), 0); }, true},
      {"a symbolic link to a missing file",
       [&] { std::filesystem::create_symlink("nowhere.vbd", strange); }, true},
      {"a loop of symbolic links",
       [&] {
         // The two links point at each other, so resolving either name never reaches a file.
         std::filesystem::create_symlink("120b.vbd", strange);
         std::filesystem::create_symlink("120a.vbd", library / "120b.vbd");
       },
       true},
      {"a folder", [&] { std::filesystem::create_directory(strange); }, false},
  };
  test::writeBytes(folder / "new.txt", test::bytesOf("new text"));
  for (const auto& kind : kinds) {
    kind.make();
    const std::string named = strange.string() + " is " + kind.what;
    const struct {
      std::string arguments;
      int status;
      std::string message;  // on stderr
      bool namesIt;
    } runs[] = {
        {"list " + test::quoted(library), 0, named + ", not a container file: skipped", false},
        {"read --library " + test::quoted(library) + " --print-page", 1, named, false},
        {"list " + test::quoted(strange), 1, named + ", not a container file", true},
        {"verify " + test::quoted(strange), 1, named + ", not a container file", true},
        {"extract " + test::quoted(strange) + " --number 1", 1, named, true},
        {"add -q " + test::quoted(strange) + " " + test::quoted(folder / "new.txt"), 1, named,
         true},
    };
    for (const auto& run : runs) {
      // A folder given by its own path is opened as a library, so the four runs that name the
      // entry do not apply to it; only the first two are made for that kind.
      if (run.namesIt && !kind.container) continue;
      const test::CommandRun result = vexobook(run.arguments);
      EXPECT_EQ(result.status, run.status) << kind.what << ": " << run.arguments << "\n"
                                           << result.errors;
      EXPECT_NE(result.errors.find(run.message), std::string::npos)
          << kind.what << ": " << run.arguments << "\n"
          << result.errors;
    }
    // Unlike list, which skips the entry and exits with 0, verify must count it as a failure, and
    // it reports it on stdout.
    const test::CommandRun verified = vexobook("verify " + test::quoted(library));
    EXPECT_EQ(verified.status, 1);
    EXPECT_NE(verified.out.find(std::string("120a.vbd: ") + kind.what), std::string::npos)
        << verified.out;
    EXPECT_NE(vexobook("list " + test::quoted(library)).out.find("kept"), std::string::npos);
    // A folder skips it: the new book goes to the next container.
    const test::CommandRun added = vexobook("add -q --replace --id new " + test::quoted(library) +
                                            " " + test::quoted(folder / "new.txt"));
    EXPECT_EQ(added.status, 0) << kind.what << ": " << added.errors;
    std::error_code ignored;
    // Frees the name for the next kind. remove_all deletes a link itself, not what it points to.
    // 120b.vbd may be the second link of the loop or a container made by the add above, and
    // 120c.vbd covers the case where 120b.vbd was taken.
    std::filesystem::remove_all(strange, ignored);
    std::filesystem::remove(library / "120b.vbd", ignored);
    std::filesystem::remove(library / "120c.vbd", ignored);
  }
}

TEST_F(BookFaultsTest, ExtractStreamsTheText) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the tool's";
#else
  // 32 MiB of text, extracted as stored and as UTF-8 (about twice as much): neither is ever
  // held whole.
  constexpr std::size_t kSize = std::size_t{32} << 20;
  {
    // The inner block frees the 32 MiB of prose before the memory is trimmed and the peak is
    // reset; alive, it would count towards what a forked child starts from.
    const std::vector<std::uint8_t> prose = test::generateRussianProse(kSize, 5);
    test::writeContainer(library, 0x1209,
                         {{"large", "", "", "", "", {prose.begin(), prose.end()}}});
  }
  malloc_trim(0);  // what the encoder took, given back
  // A forked child starts from its parent's peak: bring this process's peak down to what it holds.
  std::ofstream("/proc/self/clear_refs") << "5";
  for (const char* options : {"", "--utf8"}) {
    const std::filesystem::path text = folder / "text";
    const test::CommandRun run = vexobook("extract " + test::quoted(library) + " --number 1 " +
                                          options + " -o " + test::quoted(text));
    ASSERT_EQ(run.status, 0) << options << ": " << run.errors;
    // Shows that the text was really written out, so that the low memory is not that of a run that
    // did little. For UTF-8 this is only a lower bound.
    EXPECT_GE(std::filesystem::file_size(text), kSize) << options;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // On Linux ru_maxrss is in kilobytes, so the limit is 24 MiB, below the 32 MiB of text.
    // RUSAGE_CHILDREN gives the largest peak of all children waited for so far, so the second pass
    // also covers the first, and children of earlier tests in the same process count too.
    EXPECT_LT(usage.ru_maxrss, 24 * 1024) << options << ": kilobytes at most";
  }
#endif
}

}  // namespace
}  // namespace vexo
