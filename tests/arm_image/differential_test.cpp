// The device image on the emulated ARM core against the native applet: the same key scripts over
// the same library must give the same display and the same state file after every step.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/arm_image/image_library.h"
#include "tests/arm_image/image_runs.h"
#include "tests/support/awkward_text.h"

namespace vexo {
namespace {

// One script in the words that sim::parseScript understands, which include "relaunch" besides
// keys. The name becomes part of the test's name, so it has to be unique and made of characters
// that GoogleTest accepts there.
struct ScriptCase {
  const char* name;
  const char* keys;
  bool emptyLibrary;
};

const ScriptCase kScripts[] = {
    {"OpenBook", "select", false},
    {"PageBothWays", "select 5 5 5 next 2 prev 4 4 1 3", false},
    {"GoToEndAndBack", "select 6 2 prev 1 4 3 6", false},
    {"LibraryMoves", "next next next prev prev prev select back next select", false},
    {"BookmarkSaveAndRestoreWhileReading", "select 5 5 * 3 3 # 3 6 # 0 5", false},
    {"RestoreOnLibraryScreen", "select 6 * 9 back next # 9 back", false},
    {"RestoreOfAnotherBookWhileReading", "next select 4 4 * 2 back prev select 5 # 2 back", false},
    {"RelaunchWhileReadingAndInLibrary", "select 5 5 relaunch 5 2 back next relaunch select",
     false},
    {"EmptyBookmarkAndPromptKeysIgnored", "# 5 * next 0 select # 7 * 1", false},
    {"NoBooksAtAll", "next select # 1 0 prev relaunch #", true},
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; otherwise
// it would print the struct's raw bytes.
void PrintTo(const ScriptCase& script, std::ostream* out) {
  *out << script.name << ": " << script.keys;
}

// Both libraries are built once for the whole suite. The cases can share them because runOnCopy
// copies the files to a folder of its own before it launches, so no state file is written here.
class DifferentialTest : public ::testing::TestWithParam<ScriptCase> {
 protected:
  static void SetUpTestSuite() {
    books = new test::TempFolder;
    test::writeImageLibrary(books->path());
    empty = new test::TempFolder;
  }
  // The folders are held by plain pointers, so their destructors run only through these deletes.
  static void TearDownTestSuite() {
    delete books;
    delete empty;
  }
  static test::TempFolder* books;
  static test::TempFolder* empty;
};

test::TempFolder* DifferentialTest::books = nullptr;
test::TempFolder* DifferentialTest::empty = nullptr;

TEST_P(DifferentialTest, ImageMatchesNativeAfterEveryStep) {
  if (!test::deviceImageBuilt()) GTEST_SKIP() << "no device image at " << test::deviceImagePath();
  const ScriptCase& script = GetParam();
  const sim::ParsedScript parsed = sim::parseScript(script.keys);
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  const std::filesystem::path& library = script.emptyLibrary ? empty->path() : books->path();

  // The null cpu selects the native applet; the second run differs only in the cpu it is given.
  const test::ScriptRun native = test::runOnCopy(library, nullptr, parsed.steps);
  const test::ScriptRun arm = test::runOnCopy(
      library, std::make_unique<sim::ArmCpu>(test::deviceImagePath()), parsed.steps);

  // There is one record more than steps, as record 0 is taken after the launch: "select" alone
  // gives two.
  ASSERT_EQ(native.steps.size(), parsed.steps.size() + 1);
  ASSERT_EQ(arm.steps.size(), native.steps.size());
  for (std::size_t i = 0; i < native.steps.size(); ++i) {
    SCOPED_TRACE("after step " + std::to_string(i) + " of \"" + script.keys + "\"");
    EXPECT_EQ(arm.steps[i].screen, native.steps[i].screen);
    // Compared inside EXPECT_TRUE so that a failure prints the short message instead of both byte
    // vectors.
    EXPECT_TRUE(arm.steps[i].pixels == native.steps[i].pixels) << "the displays differ";
    EXPECT_TRUE(arm.steps[i].stateFile == native.steps[i].stateFile) << "the state files differ";
  }
  // The trace is taken after destroy, so the calls made on shutdown are compared as well.
  EXPECT_EQ(arm.trace, native.trace);
  // The scripts really move: the display changes somewhere along the way.
  bool changed = false;
  // Two runs that both ignored the keys would agree at every step. This rules that out, except for
  // the empty library, where the display may stay as it is.
  for (const test::StepRecord& step : native.steps)
    changed = changed || step.pixels != native.steps[0].pixels;
  EXPECT_TRUE(changed || script.emptyLibrary);
}

// Lines of every kind, set on the way down page by page, at the end and on the way up from it.
TEST(DifferentialLines, ImageSetsAwkwardLinesAsNative) {
  if (!test::deviceImageBuilt()) GTEST_SKIP() << "no device image at " << test::deviceImagePath();
  test::TempFolder library;
  test::addBook(library / "1209.vbd", {"awkward", {"Awkward", "lines", "", ""}},
                test::bytesOf(test::awkwardText(8, 40000)));
  // One select, thirty page turns and the five keys added below make 36 steps, so 37 records. Key
  // 6 jumps to the end, and the 2s page back up from there.
  std::string keys = "select";
  for (int page = 0; page < 30; ++page) keys += " 5";
  keys += " 6 2 2 4 2";
  const sim::ParsedScript parsed = sim::parseScript(keys);
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;

  const test::ScriptRun native = test::runOnCopy(library.path(), nullptr, parsed.steps);
  const test::ScriptRun arm = test::runOnCopy(
      library.path(), std::make_unique<sim::ArmCpu>(test::deviceImagePath()), parsed.steps);
  ASSERT_EQ(arm.steps.size(), native.steps.size());
  for (std::size_t i = 0; i < native.steps.size(); ++i) {
    SCOPED_TRACE("after step " + std::to_string(i));
    EXPECT_EQ(arm.steps[i].screen, native.steps[i].screen);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyScripts, DifferentialTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<ScriptCase>& param) {
                           // The names are used as they are, without a separator or index added.
                           return param.param.name;
                         });

}  // namespace
}  // namespace vexo
