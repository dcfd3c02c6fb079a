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

bool isBreakChar(std::uint8_t ch) { return kBreakCharTable.entries[ch]; }

// For the short way through a line: a character's advance, or kLongWay for CR and every code
// without a glyph, so that the one comparison with the width limit sends those the long way too.
constexpr std::uint8_t kLongWay = 0x80;
static_assert(kLongWay > kLineWidthLimit);
struct AdvanceTable {
  std::uint8_t entries[256];
};
constexpr AdvanceTable makeShortWayAdvances() {
  AdvanceTable table{};
  for (std::int32_t ch = 0; ch < 256; ++ch) {
    const std::uint8_t advance = kGlyphAdvances[ch];
    table.entries[ch] = advance == 0 ? kLongWay : advance;
  }
  return table;
}
constexpr AdvanceTable kShortWayAdvances = makeShortWayAdvances();
static_assert(kGlyphAdvances[kCarriageReturn] == 0, "CR takes the long way");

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

// One display line as it is filled, from runs of text: the given-back characters, then runs of
// decoded bytes.
class LineFill {
 public:
  explicit LineFill(std::uint8_t* line) : line_(line) {}

  // Takes characters from the run up to end; returns where the text goes on: after the CR that
  // ended the line, at the first character that goes to the next line, or end.
  const std::uint8_t* takeRun(const std::uint8_t* run, const std::uint8_t* end) {
    const std::uint8_t* bytes = run;
    for (;;) {
      bytes = takeTheShortWay(bytes, end);
      if (bytes == end) return end;
      if (const std::uint8_t* next = takeTheLongWay(run, bytes)) return next;
      ++bytes;
    }
  }

  bool ended() const { return ended_; }

  // A slot holds its line and zeros after it, and no character is 0, so the bytes beyond the
  // line (the characters that went to the next line, then the old line's) end at the first zero.
  void clearRest() {
    for (std::int32_t i = count_; i < kLineSlotSize && line_[i] != 0; ++i) line_[i] = 0;
  }

 private:
  // Stores and measures the characters that keep the line within the limit, up to the first that
  // does not or end, and returns where it stopped. Below the limit the line holds at most 47
  // characters, so the slot has room for them.
  [[gnu::always_inline]] const std::uint8_t* takeTheShortWay(const std::uint8_t* bytes,
                                                             const std::uint8_t* end) {
    std::uint8_t* out = line_ + count_;
    // What the width may still grow by: one subtraction both measures and tests.
    std::int32_t room = kLineWidthLimit - width_;
#if defined(__arm__) && !defined(__thumb__)
    // The device's loop, as the compiler does not put it: it kept copies of the pointer and the
    // room in the loop, three instructions of ten a character, where this takes seven.
    std::uint32_t ch = 0;
    std::uint32_t advance = 0;
    asm("  cmp %[bytes], %[end]\n"
        "  beq 2f\n"
        "1:\n"
        "  ldrb %[ch], [%[bytes]], #1\n"
        "  ldrb %[advance], [%[advances], %[ch]]\n"
        "  subs %[room], %[room], %[advance]\n"
        "  bmi 3f\n"
        "  strb %[ch], [%[out]], #1\n"
        "  cmp %[bytes], %[end]\n"
        "  bne 1b\n"
        "  b 2f\n"
        "3:\n"
        "  add %[room], %[room], %[advance]\n"
        "  sub %[bytes], %[bytes], #1\n"
        "2:\n"
        : [bytes] "+r"(bytes), [out] "+r"(out), [room] "+r"(room), [ch] "=&r"(ch),
          [advance] "=&r"(advance)
        : [end] "r"(end), [advances] "r"(kShortWayAdvances.entries)
        : "cc", "memory");
#else
    while (bytes != end) {
      const std::uint8_t ch = *bytes;
      const std::int32_t left = room - kShortWayAdvances.entries[ch];
      if (left < 0) break;
      room = left;
      *out++ = ch;
      ++bytes;
    }
#endif
    const std::int32_t width = kLineWidthLimit - room;
    count_ = static_cast<std::int32_t>(out - line_);
    width_ = width;
    return bytes;
  }

  // The character at `at` (in the run from `run`) that the short way left: CR, a code without a
  // glyph, or one that takes the width past the limit. Returns where the text goes on when the
  // line ended with it, else null.
  [[gnu::noinline]] const std::uint8_t* takeTheLongWay(const std::uint8_t* run,
                                                       const std::uint8_t* at) {
    const std::uint8_t ch = *at;
    if (ch == kCarriageReturn) return endLine(at + 1);
    const std::int32_t advance = charAdvance(ch);
    if (advance == 0) return nullptr;  // no glyph
    if (count_ == kLineCharLimit) {
      // 49 characters are wider than the limit, so a line gets this long only through spaces
      // stored past it: the last stored character is a space and the line's break. Further
      // spaces are dropped; the first non-space ends the line and goes to the next one alone.
      if (ch == kSpace) return nullptr;
      return endLine(at);
    }
    if (ch == kSpace) {
      // Spaces never end a line: past the limit they are stored as its trailing break.
      line_[count_++] = ch;
      width_ += advance;
      return nullptr;
    }
    // The character crossed the limit: the line keeps everything up to its last break, and the
    // rest goes to the next line with it. Without a break only this character goes.
    std::int32_t kept = count_;
    while (kept > 0 && !isBreakChar(line_[kept - 1])) --kept;
    if (kept == 0) kept = count_;
    const std::uint8_t* const next = leaveForNextLine(run, at, kept);
    count_ = kept;
    return endLine(next);
  }

  const std::uint8_t* endLine(const std::uint8_t* next) {
    ended_ = true;
    return next;
  }

  // The line's characters from `kept` on and the one at `at` go to the next line; returns where
  // it begins. Those read from this run stay in it (codes without a glyph among them are read
  // again and dropped again); any taken from an earlier run are given back.
  const std::uint8_t* leaveForNextLine(const std::uint8_t* run, const std::uint8_t* at,
                                       std::int32_t kept) {
    std::int32_t earlier = count_ - kept;
    const std::uint8_t* first = at;
    while (earlier > 0 && first != run) {
      --first;
      if (charAdvance(*first) != 0) --earlier;
    }
    for (std::int32_t i = kept; i < kept + earlier; ++i) giveBackChar(line_[i]);
    return first;
  }

  std::uint8_t* line_;
  std::int32_t width_ = 0;
  std::int32_t count_ = 0;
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
