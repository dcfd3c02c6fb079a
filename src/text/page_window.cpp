#include "text/page_window.h"

#include "host/applet_state.h"
#include "render/font.h"
#include "render/font_tables.h"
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

// For the short way through a line: a character's advance, plus kBreakClass for a break
// character; 0 for a code without a glyph (CR among them).
constexpr std::uint32_t kMaxAdvance = 8;
constexpr std::uint8_t kBreakClass = 16;
struct CharClassTable {
  std::uint8_t entries[256];
};
constexpr CharClassTable makeCharClassTable() {
  CharClassTable table{};
  for (std::int32_t ch = 0; ch < 256; ++ch) {
    const std::uint8_t advance = kGlyphAdvances[ch];
    table.entries[ch] = static_cast<std::uint8_t>(
        advance == 0 ? 0 : advance + (kBreakCharTable.entries[ch] ? kBreakClass : 0));
  }
  return table;
}
constexpr CharClassTable kCharClasses = makeCharClassTable();
static_assert(kGlyphAdvances[kCarriageReturn] == 0, "CR takes the long way");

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
  [[gnu::noinline]] bool take(std::uint8_t ch) {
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

  // Takes characters from bytes up to end; where the line ended, or end. The characters that
  // keep the line within the limit take the short way: they are stored and measured, no more.
  // Below the limit the line holds at most 47 characters, so the slot has room for them.
  const std::uint8_t* takeRun(const std::uint8_t* bytes, const std::uint8_t* end) {
    std::uint8_t* out = line_ + count_;
    std::int32_t width = width_;
    while (bytes != end) {
      const std::uint8_t ch = *bytes++;
      const std::uint32_t kind = kCharClasses.entries[ch];
      if (kind - 1 < kMaxAdvance) {
        const std::int32_t widened = width + static_cast<std::int32_t>(kind);
        if (widened <= kLineWidthLimit) {
          *out++ = ch;
          width = widened;
          continue;
        }
      } else if (kind > kBreakClass) {
        const std::int32_t widened = width + static_cast<std::int32_t>(kind - kBreakClass);
        if (widened <= kLineWidthLimit) {
          lastBreak_ = static_cast<std::int32_t>(out - line_);
          *out++ = ch;
          width = widened;
          continue;
        }
      }
      count_ = static_cast<std::int32_t>(out - line_);
      width_ = width;
      if (take(ch)) {
        ended_ = true;
        return bytes;
      }
      out = line_ + count_;
      width = width_;
    }
    count_ = static_cast<std::int32_t>(out - line_);
    width_ = width;
    return bytes;
  }

  bool ended() const { return ended_; }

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
  bool ended_ = false;
};

// Fills the line from runs of decoded text, each taken in one go; true when the line ended
// within the text, false at its end.
bool fillFromText(LineFill& line) {
  for (;;) {
    const std::uint8_t* bytes = nullptr;
    const std::int32_t count = nextTextRun(bytes);
    if (count == 0) return false;
    const std::uint8_t* const stop = line.takeRun(bytes, bytes + count);
    takeText(static_cast<std::int32_t>(stop - bytes));
    if (line.ended()) return true;
  }
}

}  // namespace

void fillLine(std::int32_t slot) {
  LineFill line(lineSlots[slot]);
  const std::uint8_t* givenBack = nullptr;
  const std::int32_t count = givenBackChars(givenBack);
  if (count > 0) {
    const std::uint8_t* const stop = line.takeRun(givenBack, givenBack + count);
    takeGivenBack(static_cast<std::int32_t>(stop - givenBack));
  }
  if (!line.ended()) fillFromText(line);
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
