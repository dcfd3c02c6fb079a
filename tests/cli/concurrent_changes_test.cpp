// A command that changes the library, stopped (by strace) just before it takes the library's lock
// while another one changes the library: what it then does must follow from the library as it
// finds it under the lock, not as it was before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/library_builder.h"
#include "tests/support/strace_run.h"
#include "tests/support/temp_folder.h"
#include "tools/library/library_books.h"

namespace vexo {
namespace {

using test::quoted;

// Part `number` of 3 of the book "longsto", as the book tool stores parts.
test::TestBook part(int number) {
  return {"longsto." + std::to_string(number),
          "Long story",
          "",
          "",
          test::cp1251("часть " + std::to_string(number) + " из 3"),
          test::numberedLines(10 * number)};
}

class ConcurrentChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    test::writeBytes(book, {'N', 'e', 'w', '.'});
  }

  // A split book across two containers, between two whole books.
  void writeLibrary() const {
    std::filesystem::remove_all(library);
    std::filesystem::create_directory(library);
    test::writeContainer(
        library, 0x1209,
        {{"alpha", "Alpha", "", "", "", test::numberedLines(12)}, part(1), part(2)});
    test::writeContainer(library, 0x120a,
                         {part(3), {"beta", "Beta", "", "", "", test::numberedLines(5)}});
  }

  // Runs `first`, stopped at its first open of the library folder (where it takes the lock),
  // then `meanwhile` to its end, then lets `first` go on. LIB and BOOK stand for the library and
  // a text file.
  void race(const std::string& first, const std::string& meanwhile) {
    std::filesystem::remove(folder / "trace");
    const std::string trace = quoted(folder / "trace");
    const std::string stopped =
        test::underStrace("-o " + trace + " -P " + quoted(library) +
                              " -e trace=openat -e inject=openat:signal=SIGSTOP:when=1",
                          quoted(VEXO_CLI_PATH) + " " + withPaths(first)) +
        " >" + quoted(folder / "first.out") + " 2>" + quoted(folder / "first.err");
    // The stop is awaited, not timed: the bound only keeps a broken run from hanging the test.
    const std::string script =
        stopped + " & tracer=$!; tries=0; until grep -q 'stopped by SIGSTOP' " + trace +
        " 2>/dev/null; do kill -0 $tracer 2>/dev/null || exit 98; tries=$((tries + 1)); "
        "[ $tries -le 6000 ] || { kill $tracer; exit 99; }; sleep 0.01; done; " +
        "pid=$(sed -n 's/^\\([0-9][0-9]*\\) *--- stopped by SIGSTOP.*/\\1/p' " + trace +
        " | head -n 1); [ -n \"$pid\" ] || { kill $tracer; exit 97; }; " + quoted(VEXO_CLI_PATH) +
        " " + withPaths(meanwhile) + " >" + quoted(folder / "meanwhile.out") + " 2>" +
        quoted(folder / "meanwhile.err") + "; echo $? >" + quoted(folder / "meanwhile.status") +
        "; kill -CONT \"$pid\"; wait $tracer";
    const int status = std::system(("sh -c " + shellWord(script) + " </dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 97) << "the stopped command's process is not in the trace";
    ASSERT_NE(WEXITSTATUS(status), 98) << "the command ended without being stopped";
    ASSERT_NE(WEXITSTATUS(status), 99) << "the command was never stopped";
    firstRun = {WEXITSTATUS(status), test::fileText(folder / "first.out"),
                test::fileText(folder / "first.err")};
    meanwhileRun = {std::atoi(test::fileText(folder / "meanwhile.status").c_str()),
                    test::fileText(folder / "meanwhile.out"),
                    test::fileText(folder / "meanwhile.err")};
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> found;
    const tools::LibraryBooks books(library);
    for (const tools::LibraryBook& stored : books.books()) found.push_back(stored.id);
    return found;
  }
  std::string withPaths(const std::string& arguments) const {
    return test::withPathsFor(arguments, {{"LIB", library}, {"BOOK", book}});
  }
  static std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }

  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
  std::filesystem::path book = folder / "new.txt";
  test::CommandRun firstRun{};
  test::CommandRun meanwhileRun{};
};

TEST_F(ConcurrentChangesTest, AChangeDecidesFromTheLibraryAsItIsUnderTheLock) {
  const struct {
    std::string first;
    std::string meanwhile;
    int status;           // of the first
    std::string message;  // on its stderr, or its stdout when it succeeds
    std::vector<std::string> ids;
  } cases[] = {
      // The split book's parts moved down by one: the book after them stays.
      {"remove LIB --id longsto",
       "remove LIB --id alpha",
       0,
       "removed \"longsto\", all its 3 parts (books 1 to 3)",
       {"beta"}},
      {"remove LIB --id longsto",
       "remove LIB --id longsto",
       1,
       "no book has the id 'longsto'",
       {"alpha", "beta"}},
      {"add -q LIB BOOK --id longsto --replace --split off",
       "remove LIB --id alpha",
       0,
       "",
       {"beta", "longsto"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " while " + c.meanwhile + " ran");
    writeLibrary();
    race(c.first, c.meanwhile);
    EXPECT_EQ(meanwhileRun.status, 0) << meanwhileRun.errors;
    EXPECT_EQ(firstRun.status, c.status) << firstRun.errors;
    EXPECT_NE((c.status == 0 ? firstRun.out : firstRun.errors).find(c.message), std::string::npos)
        << firstRun.out << firstRun.errors;
    EXPECT_EQ(ids(), c.ids);
  }
}

}  // namespace
}  // namespace vexo
