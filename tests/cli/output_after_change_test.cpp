// A command that changed the library and then could not write its report to standard output:
// it fails, as for any output lost, but says that the change was made and what it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"
#include "tools/library/library_books.h"

namespace vexo {
namespace {

using test::quoted;

class OutputAfterChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(library);
    for (const char* name : {"alpha", "beta"}) {
      const std::string text = std::string(name) + " text.";
      test::writeBytes(folder / (std::string(name) + ".txt"), {text.begin(), text.end()});
    }
    test::writeBytes(folder / "bad.fb2", {'n', 'o', 't', ' ', 'X', 'M', 'L'});
  }

  // The last line of what the command said on stderr, its standard output going to /dev/full.
  std::string lastErrorWithFullOutput(const std::string& arguments, int& status) const {
    const std::string line = quoted(VEXO_CLI_PATH) +
                             test::withPathsFor(arguments, {{"LIB", library},
                                                            {"ALPHA", folder / "alpha.txt"},
                                                            {"BETA", folder / "beta.txt"},
                                                            {"BAD", folder / "bad.fb2"},
                                                            {"LONG", longBook}}) +
                             " >/dev/full 2>" + quoted(folder / "stderr.txt") + " </dev/null";
    const int result = std::system(line.c_str());
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    std::istringstream errors(test::fileText(folder / "stderr.txt"));
    std::string last;
    for (std::string text; std::getline(errors, text);) last = text;
    return last;
  }
  std::vector<std::string> ids() const {
    const tools::LibraryBooks books(library);
    std::vector<std::string> found;
    for (const tools::LibraryBook& book : books.books()) found.push_back(book.id);
    return found;
  }

  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
  std::filesystem::path longBook =
      std::filesystem::path(VEXO_SOURCE_DIR) / "samples" / "story-ru.txt";
};

TEST_F(OutputAfterChangeTest, TheMessageSaysWhatWasChanged) {
  const std::string lost = ", but could not write to standard output: No space left on device";
  const struct {
    std::string arguments;
    std::string message;
    std::vector<std::string> ids;  // in the library afterwards
  } steps[] = {
      // A book that fails fails the run, but the others are in.
      {" add LIB ALPHA BAD BETA",
       "vexobook add: added \"alpha\" to 1209.vbd as book 1, \"beta\" to 1209.vbd as book 2" + lost,
       {"alpha", "beta"}},
      {" add LIB LONG --split 8K",
       "vexobook add: added \"storyru.1\" to 1209.vbd as book 3, \"storyru.2\" to 1209.vbd as book "
       "4" +
           lost,
       {"alpha", "beta", "storyru.1", "storyru.2"}},
      {" remove LIB --id storyru",
       "vexobook remove: removed \"storyru\", all its 2 parts (books 3 to 4)" + lost,
       {"alpha", "beta"}},
      {" remove LIB --number 1",
       "vexobook remove: removed \"alpha\" (book 1) from 1209.vbd" + lost,
       {"beta"}},
  };
  for (const auto& step : steps) {
    int status = 0;
    EXPECT_EQ(lastErrorWithFullOutput(step.arguments, status), step.message) << step.arguments;
    EXPECT_EQ(status, 1) << step.arguments;
    EXPECT_EQ(ids(), step.ids) << step.arguments;
  }
  // Quiet, there is nothing to write: the change alone is the outcome.
  int status = 1;
  EXPECT_EQ(lastErrorWithFullOutput(" add -q LIB ALPHA", status), "");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vexo
