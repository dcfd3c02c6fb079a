#include "text/page_window.h"

#include "host/applet_state.h"
#include "render/font.h"
#include "text/text_source.h"

namespace vexo {
namespace {

constexpr std::uint8_t kSpace = 0x20;
constexpr std::int32_t kLineCharLimit = kLineSlotSize - 1;

// Each slot holds its line's characters, then zeros to its end.
VEXO_STATE std::uint8_t lineSlots[kPageLines][kLineSlotSize];
// Slots at the bottom that no line has entered since rewindPage emptied the page. 0 at start:
// the seven empty lines of a fresh page move up like any others.
VEXO_STATE std::int32_t emptySlotsBelow;

struct BreakCharTable {
  bool entries[256];
};

constexpr BreakCharTable makeBreakCharTable() {
  BreakCharTable table{};
  for (const std::uint8_t breakChar : kBreakChars) table.entries[breakChar] = true;
  return table;
}

// One look-up per character rather than a comparison with each break character.
constexpr BreakCharTable kBreakCharTable = makeBreakCharTable();

bool isBreakChar(std::uint8_t ch) { return kBreakCharTable.entries[ch]; }

// The line keeps everything up to its last break; the rest goes back to the text for the next
// line. Without a break only the character that crossed the limit goes back.
void endLineByWidth(std::uint8_t* line, std::int32_t count, std::int32_t lastBreak) {
  if (lastBreak < 0) lastBreak = count - 2;
  for (std::int32_t i = lastBreak + 1; i < count; ++i) {
    giveBackChar(line[i]);
    line[i] = 0;
  }
}

void copySlot(std::uint8_t* to, const std::uint8_t* from) {
  for (std::int32_t i = 0; i < kLineSlotSize; ++i) to[i] = from[i];
}

constexpr bool isPrime(std::int32_t n) {
  for (std::int32_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return n > 1;
}
static_assert(isPrime(kPageLines), "turnToTop moves the slots in a single cycle");

// Turns the ring so that its top slot `top` becomes slot 0. kPageLines is prime, so the move of
// every slot to its place is one cycle through all of them.
void turnToTop(std::int32_t top) {
  if (top == 0) return;
  std::uint8_t first[kLineSlotSize];
  copySlot(first, lineSlots[0]);
  std::int32_t to = 0;
  for (;;) {
    std::int32_t from = to + top;
    if (from >= kPageLines) from -= kPageLines;
    if (from == 0) break;
    copySlot(lineSlots[to], lineSlots[from]);
    to = from;
  }
  copySlot(lineSlots[to], first);
}

// Scrolls up to `count` lines, stopping after the scroll that met the end, and returns textEnded.
// While it scrolls, the slots are a ring whose top moves down a slot per line: the line that
// leaves at the top gives its slot to the line that enters at the bottom, so no line is copied.
// At the end the ring is turned back once, so that slot 0 is the top of the page again.
bool scrollLines(std::int32_t count) {
  std::int32_t top = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (emptySlotsBelow > 0) {
      fillLine(kPageLines - emptySlotsBelow);
      --emptySlotsBelow;
    } else {
      fillLine(top);
      top = top + 1 == kPageLines ? 0 : top + 1;
    }
    if (textEnded()) break;
  }
  turnToTop(top);
  return textEnded();
}

}  // namespace

namespace {

// One display line as it is filled, a character at a time.
class LineFill {
 public:
  explicit LineFill(std::uint8_t* line) : line_(line) {}

  // Takes the next character; true when the line ended with it.
  [[gnu::always_inline]] bool take(std::uint8_t ch) {
    if (ch == kCarriageReturn) return true;
    const std::int32_t advance = charAdvance(ch);
    if (advance == 0) return false;  // no glyph
    if (count_ == kLineCharLimit) {
      // 49 characters are wider than the limit, so a line gets this long only through spaces
      // stored past it: the last stored character is a space and the line's break. Further
      // spaces are dropped; the first non-space ends the line and goes to the next one alone.
      if (ch != kSpace) {
        giveBackChar(ch);
        return true;
      }
      return false;
    }
    line_[count_] = ch;
    ++count_;
    width_ += advance;
    if (width_ > kLineWidthLimit && ch != kSpace) {
      endLineByWidth(line_, count_, lastBreak_);
      return true;
    }
    if (isBreakChar(ch)) lastBreak_ = count_ - 1;
    return false;
  }

  // A slot holds its line and zeros after it, and no character is 0, so the old line's bytes
  // beyond the new one end at the first zero from here.
  void clearRest() {
    for (std::int32_t i = count_; i < kLineSlotSize && line_[i] != 0; ++i) line_[i] = 0;
  }

 private:
  std::uint8_t* line_;
  std::int32_t width_ = 0;
  std::int32_t count_ = 0;
  std::int32_t lastBreak_ = -1;
};

// Fills the line from runs of decoded text, each taken in one go; true when the line ended
// within the text, false at its end.
bool fillFromText(LineFill& line) {
  for (;;) {
    const std::uint8_t* bytes = nullptr;
    const std::int32_t count = nextTextRun(bytes);
    if (count == 0) return false;
    for (std::int32_t i = 0; i < count;) {
      if (line.take(bytes[i++])) {
        takeText(i);
        return true;
      }
    }
    takeText(count);
  }
}

}  // namespace

void fillLine(std::int32_t slot) {
  LineFill line(lineSlots[slot]);
  bool ended = false;
  while (!ended && hasGivenBackChar()) ended = line.take(takeGivenBackChar());
  if (!ended) fillFromText(line);
  line.clearRest();
}

void rewindPage() {
  rewindText();
  for (std::uint8_t(&line)[kLineSlotSize] : lineSlots) {
    for (std::uint8_t& byte : line) byte = 0;
  }
  emptySlotsBelow = kPageLines;
}

bool scrollOneLine() { return scrollLines(1); }

bool advancePage() { return scrollLines(kPageLines); }

void skipLines(std::int32_t count) { scrollLines(count); }

const std::uint8_t* lineSlot(std::int32_t slot) { return lineSlots[slot]; }

}  // namespace vexo
