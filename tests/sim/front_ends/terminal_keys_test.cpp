/*
 * Checks that the bytes of one terminal read decode into the right keys, and that those keys act
 * properly on a simulated device. The decoding cases come from a table and need no device. The
 * other tests launch a three-book library and compare the screen and the saved state. They centre
 * on Home and End, where one key stands for a walk of several presses.
 */
#include "sim/front_ends/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/key_codes.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {
namespace {

using Key = sim::TerminalKey;
using Kind = sim::TerminalKey::Kind;

Key press(std::uint16_t code) { return {Kind::Press, code}; }
const Key kToStart{Kind::ToStart};
const Key kToEnd{Kind::ToEnd};
const Key kQuit{Kind::Quit};

struct KeyMapCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

void PrintTo(const KeyMapCase& c, std::ostream* out) { *out << c.name; }

// Escape is both a key and the start of a sequence: at the end of a read or before another Escape
// it means Back, but before 5 it vanishes together with the digit. Some literals are split because
// a hex escape takes in every hex digit after it, so \x1b followed directly by 5 would not be two
// characters.
const KeyMapCase kKeyMapCases[] = {
    {"Digits", "0369", {press('0'), press('3'), press('6'), press('9')}},
    {"StarAndHash", "*#", {press(KEY_STAR), press(KEY_HASH)}},
    {"EnterAsCrOrLf", "\r\n", {press(KEY_SELECT), press(KEY_SELECT)}},
    {"BackspaceAndDelete", "\x7f\x08", {press(KEY_BACK), press(KEY_BACK)}},
    {"SpacePagesDown", " ", {press(KEY_NEXT)}},
    {"QuitEitherCase", "qQ", {kQuit, kQuit}},
    {"EscapeAloneAtTheEndOfARead", "5\x1b", {press('5'), press(KEY_BACK)}},
    {"EscapeTwice", "\x1b\x1b", {press(KEY_BACK), press(KEY_BACK)}},
    {"ArrowsUpAndLeft", "\x1b[A\x1b[D\x1bOA\x1bOD", std::vector<Key>(4, press(KEY_PREV))},
    {"ArrowsDownAndRight", "\x1b[B\x1b[C\x1bOB\x1bOC", std::vector<Key>(4, press(KEY_NEXT))},
    {"PageUpAndDown", "\x1b[5~\x1b[6~", {press(KEY_PREV), press(KEY_NEXT)}},
    {"HomeAsXtermTmuxAndRxvtSend", "\x1b[H\x1bOH\x1b[1~\x1b[7~", std::vector<Key>(4, kToStart)},
    {"EndAsXtermTmuxAndRxvtSend", "\x1b[F\x1bOF\x1b[4~\x1b[8~", std::vector<Key>(4, kToEnd)},
    {"ModifiedKeys", "\x1b[1;5H\x1b[1;2B\x1b[6;5~", {kToStart, press(KEY_NEXT), press(KEY_NEXT)}},
    {"UnusedSequencesVanish", "\x1b[2~\x1b[15~\x1b[Z\x1bOP1", {press('1')}},
    {"AltWithAKeyVanishes",
     "\x1b"
     "5"
     "6",
     {press('6')}},
    {"ASequenceCutByTheEndOfTheRead", "4\x1b[1;", {press('4')}},
    {"OtherBytesVanish",
     "ax\t\x01"
     "7",
     {press('7')}},
};

class TerminalKeyMap : public ::testing::TestWithParam<KeyMapCase> {};

TEST_P(TerminalKeyMap, DecodesTheBytesOfARead) {
  EXPECT_EQ(sim::decodeTerminalKeys(GetParam().bytes), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyMap, ::testing::ValuesIn(kKeyMapCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

const TestBook kBooks[] = {
    {"one", "Book one", "", "", "", numberedLines(30)},
    {"two", "Book two", "", "", "", numberedLines(30)},
    {"three", "Book three", "", "", "", numberedLines(30)},
};

class TerminalKeyTest : public ReaderTest {
 protected:
  // The third book sits in a container of its own, so walking to the last book has to cross from
  // one file into the next.
  void SetUp() override {
    writeContainer(folder.path(), 0x1209, {kBooks[0], kBooks[1]});
    writeContainer(folder.path(), 0x120A, {kBooks[2]});
    device.launch();
  }
  // Within the fixture's tests this hides the free press(), which only builds a key; this one
  // sends it and ticks the device.
  void press(const Key& key) {
    sim::pressTerminalKey(device, key);
    device.tick();
  }
};

TEST_F(TerminalKeyTest, HomeAndEndWalkTheLibraryToItsFirstAndLastBook) {
  press(kToEnd);
  EXPECT_EQ(screen().bookLines[0], "Book three");
  EXPECT_EQ(savedId(4), "three");
  press(kToStart);
  EXPECT_EQ(screen().bookLines[0], "Book one");
  EXPECT_EQ(savedId(4), "one");
}

TEST_F(TerminalKeyTest, HomeAndEndGoToTheStartAndTheEndOfTheBook) {
  keys("next select 5");
  press(kToEnd);
  // The page shown and the saved top line differ here: the screen holds the last seven lines, 24
  // to 30, while the saved line went 8, 15, 22, 29.
  EXPECT_EQ(page(), linesFrom(24, 30));
  EXPECT_EQ(savedTopLine(), 29);  // 8, then steps of 7 until the end was met
  press(kToStart);
  EXPECT_EQ(page(), linesFrom(1, 7));
  EXPECT_EQ(savedTopLine(), 1);
}

// A digit there would pick a bookmark: Home and End leave the prompt, the page and the state alone.
class TerminalKeysWithThePromptOpen : public TerminalKeyTest,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalKeysWithThePromptOpen, PickNoBookmark) {
  keys(GetParam());
  const sim::ScreenContents before = screen();
  // Taken once the prompt's keys are done, so any difference later comes from Home or End.
  const std::vector<std::uint8_t> state = stateFile();
  press(kToStart);
  press(kToEnd);
  EXPECT_EQ(screen().promptMode, before.promptMode);
  EXPECT_EQ(screen().uiMode, before.uiMode);
  EXPECT_EQ(screen().pageLines, before.pageLines);
  EXPECT_EQ(screen().bookLines, before.bookLines);
  EXPECT_EQ(stateFile(), state);
}

INSTANTIATE_TEST_SUITE_P(Prompts, TerminalKeysWithThePromptOpen,
                         ::testing::Values("next select 5 *", "next select 5 #", "next #"));

TEST_F(TerminalKeyTest, AnInterruptedWalkStopsAfterThePressInHand) {
  // The callback asks to stop from the start, yet one press still goes through: the walk from book
  // one ends at book two, not at three.
  sim::pressTerminalKey(device, kToEnd, [] { return true; });
  device.tick();
  EXPECT_EQ(screen().bookLines[0], "Book two");
}

}  // namespace
}  // namespace vexo::test
