// Faults injected at the system calls of a change that spans containers, through the real
// binary under strace: add, add --replace and remove of a book in parts over two containers.
// After each fault, and after the next command, the library is wholly old or wholly new, and
// what the command said is what happened. scripts/fault-campaign-changes runs the same at every
// system call; this is its reduced form, at the calls that commit a change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"

namespace vexo {
namespace {

using test::quoted;

// Cyrillic words of random letters, which compress little: about 120 KiB of device text, three
// parts of 40K over two containers of 64K.
std::string wordsOfRandomLetters(std::uint32_t seed) {
  const std::u32string letters = U"абвгдежзийклмнопрстуфхцчшщыьэюя";
  std::u32string text;
  for (int paragraph = 0; paragraph < 450; ++paragraph) {
    for (int word = 0; word < 60; ++word) {
      seed = seed * 1103515245u + 12345u;
      for (std::uint32_t letter = 0; letter < 2 + (seed >> 16) % 8; ++letter) {
        seed = seed * 1103515245u + 12345u;
        text += letters[(seed >> 16) % letters.size()];
      }
      text += word == 59 ? U".\n\n" : U" ";
    }
  }
  return test::utf8Of(text);
}

struct Command {
  const char* name;
  const char* before;  // what the library holds first, besides a book of its own
  const char* arguments;
};

const Command kCommands[] = {
    {"add", "", "add -q LIB BOOK1 --split 40K --container-size 64K"},
    {"replace", "BOOK1", "add -q LIB BOOK2 --id book1 --replace --split 40K --container-size 64K"},
    {"remove", "BOOK1", "remove -q LIB --id book1"},
};

class ChangeFaultsTest : public ::testing::TestWithParam<Command> {
 protected:
  void SetUp() override {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace is not allowed)";
    for (const std::uint32_t seed : {1u, 2u}) {
      std::ofstream(folder / ("book" + std::to_string(seed) + ".txt"))
          << wordsOfRandomLetters(seed);
    }
    std::filesystem::create_directory(old);
    test::writeContainer(old, 0x1209, {{"kept", "Kept", "", "", "", "the text of a kept book"}});
    test::writeBytes(old / "state.rms", test::bytesOf("state of the reader"));
    if (*GetParam().before != '\0') {
      ASSERT_EQ(run("add -q LIB BOOK1 --split 40K --container-size 64K", old).status, 0);
    }
    fresh(library);
    const test::CommandRun clean = run(GetParam().arguments, library);
    ASSERT_EQ(clean.status, 0) << clean.errors;
    changed = contents(library);
    const std::map<std::string, std::string> before = contents(old);
    int containersChanged = 0;
    for (const char* name : {"1209.vbd", "120a.vbd", "120b.vbd"})
      containersChanged += before.count(name) != changed.count(name) ||
                           (before.count(name) == 1 && before.at(name) != changed.at(name));
    ASSERT_GE(containersChanged, 2) << "the change spans fewer than two containers";
  }

  // `arguments` with LIB, BOOK1 and BOOK2 filled in, run in the shell after `prefix`.
  test::CommandRun run(const std::string& arguments, const std::filesystem::path& on,
                       const std::string& prefix = "") const {
    std::string line = arguments;
    for (const auto& [word, path] : std::map<std::string, std::filesystem::path>{
             {"LIB", on}, {"BOOK1", folder / "book1.txt"}, {"BOOK2", folder / "book2.txt"}}) {
      if (const std::size_t at = line.find(word); at != std::string::npos)
        line.replace(at, word.size(), quoted(path));
    }
    // LeakSanitizer cannot run under ptrace; the runs without strace check for leaks.
    const std::string sanitizer =
        prefix.empty() ? "" : "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";
    const std::string command = "TMPDIR=" + quoted(folder.path()) + " " + sanitizer + prefix + " " +
                                quoted(VEXO_CLI_PATH) + " " + line + " >" +
                                quoted(folder / "stdout.txt") + " 2>" +
                                quoted(folder / "stderr.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::fileText(folder / "stdout.txt"),
            test::fileText(folder / "stderr.txt")};
  }

  void fresh(const std::filesystem::path& to) const {
    std::filesystem::remove_all(to);
    std::filesystem::copy(old, to);
  }

  // The folder's files that are not hidden: containers, state.rms.
  static std::map<std::string, std::string> contents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.front() != '.') files[name] = test::fileText(entry.path());
    }
    return files;
  }

  // How many times the clean command makes each system call.
  std::map<std::string, int> callCounts(const std::string& calls) {
    fresh(library);
    run(GetParam().arguments, library,
        "strace -f -qq -o " + quoted(folder / "trace") + " -e trace=" + calls);
    std::map<std::string, int> counts;
    std::istringstream lines(test::fileText(folder / "trace"));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t start = line.find_first_not_of("0123456789 ");
      const std::size_t end = line.find('(', start);
      if (start != std::string::npos && end != std::string::npos)
        ++counts[line.substr(start, end - start)];
    }
    return counts;
  }

  test::TempFolder folder;
  std::filesystem::path old = folder / "old";
  std::filesystem::path library = folder / "library";
  std::map<std::string, std::string> changed;
};

TEST_P(ChangeFaultsTest, AFaultAtACommitsCallLeavesTheLibraryOldOrNewAndSaysWhich) {
  const std::map<std::string, std::string> before = contents(old);
  int runs = 0;
  for (const auto& [call, count] : callCounts("rename,unlink,fsync")) {
    for (int n = 1; n <= count; ++n) {
      // The last fails this call and every later one of its kind.
      for (const std::string& fault :
           {"error=EIO:when=" + std::to_string(n), "signal=KILL:when=" + std::to_string(n),
            "error=EIO:when=" + std::to_string(n) + "+"}) {
        SCOPED_TRACE(call + ":" + fault);
        fresh(library);
        const test::CommandRun faulty =
            run(GetParam().arguments, library,
                "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call + ":" + fault);
        ++runs;
        const std::map<std::string, std::string> after = contents(library);
        if (faulty.status == 0) {
          EXPECT_EQ(after, changed) << "done, it said";
        } else if (faulty.errors.find("nothing was") != std::string::npos) {
          EXPECT_EQ(after, before) << faulty.errors;
        } else if (faulty.status == 1) {
          EXPECT_NE(faulty.errors.find("the next vexobook command on the library finishes it"),
                    std::string::npos)
              << faulty.errors;
        }
        // The next command, even one that only reads, finishes or has nothing to finish.
        const test::CommandRun next = run(n % 2 == 0 ? "list -q LIB" : "verify -q LIB", library);
        EXPECT_EQ(next.status, 0) << next.errors;
        const std::map<std::string, std::string> finished = contents(library);
        EXPECT_TRUE(finished == before || finished == changed)
            << "exit " << faulty.status << ": " << faulty.errors;
        if (faulty.status == 1 && faulty.errors.find("finishes it") != std::string::npos) {
          EXPECT_EQ(finished, changed);
        }
        EXPECT_FALSE(std::filesystem::exists(library / ".vexobook-change"));
      }
    }
  }
  EXPECT_GE(runs, 20);
}

TEST_P(ChangeFaultsTest, TheReaderFinishesAChangeKilledOnceRecorded) {
  // The first rename puts the record in place; the kill comes at the first container's.
  fresh(library);
  const test::CommandRun killed = run(GetParam().arguments, library,
                                      "strace -f -qq -o /dev/null -e trace=rename -e "
                                      "inject=rename:signal=KILL:when=2");
  ASSERT_NE(killed.status, 0);
  ASSERT_TRUE(std::filesystem::exists(library / ".vexobook-change"));
  const test::CommandRun read = run("read --library LIB --keys next --print-page", library);
  EXPECT_EQ(read.status, 0) << read.errors;
  std::map<std::string, std::string> finished = contents(library);
  finished.erase("state.rms");
  std::map<std::string, std::string> expected = changed;
  expected.erase("state.rms");
  EXPECT_EQ(finished, expected);
}

INSTANTIATE_TEST_SUITE_P(SplitBook, ChangeFaultsTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& command) {
                           return std::string(command.param.name);
                         });

}  // namespace
}  // namespace vexo
