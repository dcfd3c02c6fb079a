/*
 * Runs `vexobook read` with scripted keys on a small library and checks the printed page, the
 * screenshot size, the key statistics, the exit status and what is left on disk. The fixture
 * builds a fresh library for each test, and its read() puts that library in front of the options a
 * test gives. Reading leaves state in the library folder, so a test that compares two runs must
 * start both from the same files. The README's table of keys and the statistics are checked
 * against sources outside the command: the document itself and an emulated device run in this
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cpus/arm_cpu.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/png.h"
#include "sim/front_ends/script.h"
#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"

namespace vexo::test {
namespace {

// Each test gets a library of one container with one book of thirty numbered lines, so the first
// line printed tells how far the keys have moved.
class ReadCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(library);
    writeContainer(library, 0x1209, {{"one", "Book one", "", "", "", numberedLines(30)}});
  }
  // The options are appended as they are, so a caller must quote paths and scripts of several keys
  // itself.
  CommandRun read(const std::string& options) const {
    return runVexobook("read --library " + quoted(library) + " " + options, scratch.path());
  }
  TempFolder scratch;
  TempFolder home;
  // Members are initialized in the order of their declaration, so home has to stand above library.
  std::filesystem::path library = home / "library";
};

// Each row of the README's table of keys names its terminal keys, split at "/", "," and spaces,
// in its second column; `read --help` names them all on one line.
TEST_F(ReadCommandTest, TheHelpListsTheKeysAsTheReadmesTableDoes) {
  const CommandRun help = runVexobook("read --help", scratch.path());
  ASSERT_EQ(help.status, 0);
  const std::size_t keys = help.out.find("Keys in the terminal");
  ASSERT_NE(keys, std::string::npos) << help.out;
  std::vector<std::string> helpLines;
  std::istringstream helpText(help.out.substr(keys));
  // The list ends at the first blank line, which keeps later parts of the help from matching a key
  // by chance.
  for (std::string line; std::getline(helpText, line) && !line.empty();) helpLines.push_back(line);

  std::istringstream readme(fileText(std::filesystem::path(VEXO_SOURCE_DIR) / "README.md"));
  int rows = 0;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("| key on the handheld |")) inTable = true;
    if (!inTable || line.starts_with("|---") || line.starts_with("| key on")) continue;
    // The first line that is not a table row ends the table, so other tables further down the
    // README are not counted.
    if (!line.starts_with("|")) break;
    // The search from position 1 skips the bar that opens the row and finds the one that closes
    // the first column; the second column starts right after it.
    std::string terminalKeys = line.substr(line.find('|', 1) + 1);
    terminalKeys = terminalKeys.substr(0, terminalKeys.find('|'));
    for (char& c : terminalKeys)
      if (c == '/' || c == ',' || c == '`') c = ' ';
    std::vector<std::string> words;
    std::istringstream split(terminalKeys);
    for (std::string word; split >> word;) words.push_back(word);
    ++rows;
    // One help line has to hold all the words of the row; words spread over two lines do not
    // count. The match is by substring.
    const bool named = std::any_of(helpLines.begin(), helpLines.end(), [&](const std::string& l) {
      return std::all_of(words.begin(), words.end(),
                         [&](const std::string& w) { return l.find(w) != std::string::npos; });
    });
    EXPECT_TRUE(named) << line;
  }
  // Without this count a renamed table heading would let the test pass with no row checked.
  EXPECT_EQ(rows, 7);
}

TEST_F(ReadCommandTest, PrintPageShowsTheSevenSlotsOfTheReadingScreen) {
  const CommandRun run = read("--keys 'select 4' --print-page");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.out, "Line 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\nLine 8\n");
}

// The library's part is the one title and three empty rows; "--" divides it from the lines of the
// prompt.
TEST_F(ReadCommandTest, PrintPageShowsTheLibraryAndThePrompt) {
  const CommandRun run = read("--keys '#' --print-page");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.out,
            "Book one\n\n\n\n--\n"
            "\xD0\x92\xD0\xBE\xD1\x81\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBB\xD0"
            "\xB5\xD0\xBD\xD0\xB8\xD0\xB5\n"
            "\xD0\x92\xD0\xB2\xD0\xB5\xD0\xB4\xD0\xB8\xD1\x82\xD0\xB5 "
            "\xD0\xBD\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80\n"
            "\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 (1-9) \xD0\xB8\xD0\xBB\xD0\xB8\n"
            "'0' \xD0\xB4\xD0\xBB\xD1\x8F \xD0\xB2\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4\xD0\xB0\n");
}

TEST_F(ReadCommandTest, RelaunchResumesTheReadingPosition) {
  const CommandRun run = read("--keys 'select 5 relaunch' --print-page");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.out.starts_with("Line 8\n")) << run.out;
}

// At scale 2 each side is doubled, so 192 by 184 stands for a display of 96 by 92.
TEST_F(ReadCommandTest, ScreenshotIsTheDisplayAtTheGivenScale) {
  const CommandRun run =
      read("--keys select --screenshot " + quoted(scratch / "page.png") + " --scale 2");
  ASSERT_EQ(run.status, 0) << run.errors;
  const sim::Image image = sim::readPng(scratch / "page.png");
  EXPECT_EQ(image.width, 192);
  EXPECT_EQ(image.height, 184);
}

// The reader writes its bookmarks into state.rms: a link there, to a file or to where one would
// be, stops it at the start, before it writes anything. A container may be a link.
TEST_F(ReadCommandTest, AStateStoreThatIsALinkStopsTheReaderAtTheStart) {
  std::filesystem::create_directory(scratch / "other");
  writeContainer(scratch / "other", 0x1209, {{"two", "Book two", "", "", "", numberedLines(9)}});
  std::filesystem::create_symlink(scratch / "other" / "1209.vbd", library / "120a.vbd");
  writeBytes(scratch / "notes.txt", {'m', 'i', 'n', 'e'});
  // The first target exists and must keep its text; the second does not, and a write through the
  // link would create it.
  for (const std::filesystem::path& target : {scratch / "notes.txt", scratch / "made.txt"}) {
    // Removes the link left by the round before, not its target; in the first round there is
    // nothing to remove, which is no error.
    std::filesystem::remove(library / "state.rms");
    std::filesystem::create_symlink(target, library / "state.rms");
    const CommandRun run = read("--keys 'next select 5' --print-page");
    EXPECT_EQ(run.status, 1) << target;
    EXPECT_EQ(run.errors, "vexobook read: " + (library / "state.rms").string() +
                              " is a symbolic link to " + target.string() +
                              ": the reader keeps its bookmarks there and would write into the "
                              "file it leads to; replace the link with a file of its own, or "
                              "remove it\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(fileText(scratch / "notes.txt"), "mine");
  EXPECT_FALSE(std::filesystem::exists(scratch / "made.txt"));
  std::filesystem::remove(library / "state.rms");
  // With the state link gone the reader starts, and the next key reaches Book two, which the
  // library holds only through the linked container.
  const CommandRun run = read("--keys next --print-page");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.out.starts_with("Book two\n")) << run.out;
  // symlink_status looks at the entry itself; a plain status would follow a link and accept one
  // that leads to a regular file.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(library / "state.rms")));
}

// What --stats prints for a script, worked out in this process on a copy of the library.
std::string expectedStats(const std::filesystem::path& library, const std::string& keys) {
  // The device works on this copy, so the caller's library stays as it was for the command that is
  // measured afterwards.
  TempFolder copy;
  for (const auto& entry : std::filesystem::directory_iterator(library)) {
    std::filesystem::copy_file(entry.path(), copy / entry.path().filename());
  }
  auto cpu = std::make_unique<sim::ArmCpu>(VEXO_DEVICE_IMAGE);
  // Taken before the move, because the pointer is handed to the device while the counting below
  // still needs the processor.
  sim::ArmCpu& arm = *cpu;
  sim::Firmware device(copy.path(), std::move(cpu));
  device.launch();
  const sim::ParsedScript script = sim::parseScript(keys);
  const std::vector<sim::StepCost> costs = sim::runScriptCounting(device, arm, script.steps);
  std::ostringstream lines;
  for (std::size_t i = 0; i < costs.size(); ++i) {
    // Costs and tokens run in parallel: entry i of each belongs to the same key of the script.
    lines << "key " << script.tokens[i] << ": " << costs[i].keyInstructions << " instructions, "
          << costs[i].keyFirmwareCalls << " firmware calls; paint: " << costs[i].paintInstructions
          << " instructions, " << costs[i].paintFirmwareCalls << " firmware calls\n";
  }
  return lines.str();
}

TEST_F(ReadCommandTest, StatsPrintWhatEachKeyAndItsPaintCostTheImage) {
  if (!std::filesystem::exists(VEXO_DEVICE_IMAGE)) GTEST_SKIP() << "no device image";
  const std::string keys = "select 5 relaunch 2";
  // Worked out before the command runs, since the command leaves its state in the library and a
  // copy made later would start from another position.
  const std::string expected = expectedStats(library, keys);
  const CommandRun run =
      read("--image " + quoted(VEXO_DEVICE_IMAGE) + " --keys '" + keys + "' --stats --print-page");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, expected);
  EXPECT_EQ(run.out, "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\n");
  // Each line has its counts: the key press reads the book, the paint draws the page.
  std::istringstream lines(run.errors);
  std::string line;
  for (const char* token : {"select", "5", "relaunch", "2"}) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(line.starts_with(std::string("key ") + token + ": ")) << line;
    // The space before the 0 makes this match a count of exactly zero; "10 instructions" does not
    // contain it. Both halves of the line, key and paint, are covered.
    EXPECT_EQ(line.find(" 0 instructions"), std::string::npos) << line;
    EXPECT_EQ(line.find(" 0 firmware calls"), std::string::npos) << line;
  }
}

struct UsageError {
  const char* name;
  const char* options;
  const char* says;
};

// Test names and ctest listings show the case by its name.
void PrintTo(const UsageError& testCase, std::ostream* out) { *out << testCase.name; }

// Joins the library fixture with the table of cases below, so each case runs against a fresh
// library.
class ReadUsageErrors : public ReadCommandTest, public ::testing::WithParamInterface<UsageError> {};

// In the options, LIB stands for the library folder and SHOT for a screenshot path.
std::string withPaths(std::string options, const std::filesystem::path& library,
                      const std::filesystem::path& shot) {
  // The search is case-sensitive and leaves the option --library alone. In "LIB/none" only the
  // marker is replaced, which gives a folder inside the library that does not exist.
  for (std::size_t at; (at = options.find("LIB")) != std::string::npos;)
    options.replace(at, 3, quoted(library));
  for (std::size_t at; (at = options.find("SHOT")) != std::string::npos;)
    options.replace(at, 4, quoted(shot));
  return options;
}

// Calls the program directly, because read() would add a --library of its own before the one in
// the case. Status 2 marks wrong usage, apart from the 1 given for a linked state file.
TEST_P(ReadUsageErrors, ExitWithTwoAndWriteNothing) {
  const CommandRun run = runVexobook(
      "read " + withPaths(GetParam().options, library, scratch / "shot.png"), scratch.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.errors.find(GetParam().says), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(library / "state.rms"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "shot.png"));
}

// In UnknownKey a good key comes before the bad one, so the whole script has to be checked before
// any of it runs. ScaleWithATail makes sure that "2x" is not taken as 2.
INSTANTIATE_TEST_SUITE_P(
    Read, ReadUsageErrors,
    ::testing::Values(
        UsageError{"UnknownKey", "--library LIB --keys 'select up' --screenshot SHOT",
                   "unknown key 'up'"},
        UsageError{"MissingFolder", "--library LIB/none --keys select", "does not exist"},
        UsageError{"BadScale", "--library LIB --keys select --scale 0",
                   "--scale takes a whole number from 1 to 8, not '0'"},
        UsageError{"ScaleWithATail", "--library LIB --keys select --scale 2x",
                   "--scale takes a whole number from 1 to 8, not '2x'"},
        UsageError{"StatsWithoutImage", "--library LIB --keys select --stats --screenshot SHOT",
                   "--stats counts the instructions of the emulated ARM core"},
        UsageError{"UnknownOption", "--library LIB --speed 3", "unknown option"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace vexo::test
