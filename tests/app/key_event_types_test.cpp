// Which key events the screens and the prompt act on: presses (0x101) and repeats (0x106) alike,
// on either screen, with the prompt open and closed; events of every other type change nothing
// and still reach the host's own key handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/key_codes.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {
namespace {

const TestBook kFirst{"first", "First book", "", "", "", numberedLines(40)};
const TestBook kSecond{"second", "Second book", "", "", "", numberedLines(40)};

struct KeyTypeCase {
  const char* name;
  const char* keysBefore;  // from a first launch on the two books
  std::uint16_t code;
  // What the key does when it acts.
  std::uint32_t uiModeAfter;
  std::uint32_t promptAfter;
  bool stateWritten;
  bool linesChange;  // the page or the book's lines
};

void PrintTo(const KeyTypeCase& c, std::ostream* out) { *out << c.name; }

const KeyTypeCase kCases[] = {
    {"LibraryNext", "", KEY_NEXT, 4, 0, true, true},
    {"LibrarySelect", "", KEY_SELECT, 5, 0, true, true},
    {"LibraryOpensTheRestorePrompt", "", KEY_HASH, 4, 2, false, false},
    {"LibraryPromptRestoresASlot", "select 5 * 3 back next #", '3', 5, 0, true, true},
    {"LibraryPromptClosesOnZero", "#", '0', 4, 0, false, false},
    {"ReadingPageDown", "select", '5', 5, 0, true, true},
    {"ReadingBack", "select", KEY_BACK, 4, 0, true, false},
    {"ReadingOpensTheSavePrompt", "select", KEY_STAR, 5, 1, false, false},
    {"ReadingSavePromptSavesASlot", "select 5 *", '4', 5, 0, true, false},
    {"ReadingSavePromptClosesOnZero", "select 5 *", '0', 5, 0, false, false},
    {"ReadingRestorePromptClosesOnZero", "select 5 #", '0', 5, 0, false, false},
};

// Types near the two that act, and ones that share their low byte.
constexpr std::uint16_t kIgnoredTypes[] = {0x0000, 0x0001, 0x0100, 0x0102, 0x0105,
                                           0x0107, 0x1101, 0x1106, 0x0006, 0xFFFF};

class KeyEventTypes : public ReaderTest, public ::testing::WithParamInterface<KeyTypeCase> {
 protected:
  struct Outcome {
    sim::ScreenContents screen;
    std::vector<std::uint8_t> state;
  };
  Outcome now() const { return {screen(), stateFile()}; }
  // A first launch on the two books, then the case's keys as presses.
  void startOver() {
    device.destroy();
    std::filesystem::remove(folder / "state.rms");
    device.launch();
    keys(GetParam().keysBefore);
  }
  void press(std::uint16_t type) {
    EXPECT_EQ(device.pressKey(GetParam().code, type), sim::kHostKeyResult);
    EXPECT_EQ(device.lastHostKeyCode(), GetParam().code);
    device.tick();
  }
};

TEST_P(KeyEventTypes, PressesAndRepeatsActAndNoOtherTypeDoes) {
  writeContainer(folder.path(), 0x1209, {kFirst, kSecond});
  const KeyTypeCase& c = GetParam();

  startOver();
  const Outcome before = now();
  for (std::uint16_t type : kIgnoredTypes) {
    press(type);
    const Outcome after = now();
    EXPECT_EQ(after.screen.uiMode, before.screen.uiMode) << type;
    EXPECT_EQ(after.screen.promptMode, before.screen.promptMode) << type;
    EXPECT_EQ(after.screen.pageLines, before.screen.pageLines) << type;
    EXPECT_EQ(after.screen.bookLines, before.screen.bookLines) << type;
    EXPECT_EQ(after.state, before.state) << type;
  }

  press(kKeyPressed);
  const Outcome pressed = now();
  EXPECT_EQ(pressed.screen.uiMode, c.uiModeAfter);
  EXPECT_EQ(pressed.screen.promptMode, c.promptAfter);
  EXPECT_EQ(pressed.state != before.state, c.stateWritten);
  EXPECT_EQ(pressed.screen.pageLines != before.screen.pageLines ||
                pressed.screen.bookLines != before.screen.bookLines,
            c.linesChange);

  startOver();
  press(kKeyRepeated);
  const Outcome repeated = now();
  EXPECT_EQ(repeated.screen.uiMode, pressed.screen.uiMode);
  EXPECT_EQ(repeated.screen.promptMode, pressed.screen.promptMode);
  EXPECT_EQ(repeated.screen.pageLines, pressed.screen.pageLines);
  EXPECT_EQ(repeated.screen.bookLines, pressed.screen.bookLines);
  EXPECT_EQ(repeated.state, pressed.state);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEventTypes, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vexo::test
