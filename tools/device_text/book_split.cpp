#include "tools/device_text/book_split.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "tools/device_text/layout_marks.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kScanChunk = std::size_t{1} << 16;
constexpr char kCarriageReturn = '\r';

// A position in the text with the bytes around it, as far as the text goes.
struct Around {
  char before3, before2, before, at;  // bytes p - 3 to p; 0 beyond the text
};

using CutTest = bool (*)(const Around&);

bool endsSetLine(char c) { return c == kSpaceMark || c == kBreakMark || c == kHyphenMark; }

// A CR after a mark ends a line the setter made, inside its paragraph.
bool paragraphStart(const Around& a) {
  return a.before == kCarriageReturn && a.at != kCarriageReturn && !endsSetLine(a.before2);
}

bool isSentenceEnd(char c) { return c == '.' || c == '!' || c == '?'; }

// After the space that follows a sentence's end, a closing quote or bracket allowed.
bool sentenceStart(const Around& a) {
  const bool closing = a.before2 == '"' || a.before2 == ')';
  return a.before == ' ' && !endsSetLine(a.at) &&
         (isSentenceEnd(a.before2) || (closing && isSentenceEnd(a.before3)));
}

// Or the start of a line the setter made at a space: the next part then begins with a whole
// line.
bool wordStart(const Around& a) {
  return (a.before == ' ' && a.at != ' ' && !endsSetLine(a.at)) ||
         (a.before == kCarriageReturn && a.before2 == kSpaceMark);
}

// The last position p in (from, to] that passes the test, scanning back in chunks.
std::optional<std::uint64_t> lastCut(const TextRange& text, std::uint64_t from, std::uint64_t to,
                                     CutTest test) {
  std::uint64_t end = to;  // positions (.., end] are left to test
  while (end > from) {
    const std::uint64_t start = std::max(from, end - std::min<std::uint64_t>(end, kScanChunk));
    const std::uint64_t base = start >= 3 ? start - 3 : 0;
    const std::string bytes = text(base, static_cast<std::size_t>(end + 1 - base));
    const auto byteAt = [&](std::uint64_t p) {
      return p >= base && p - base < bytes.size() ? bytes[static_cast<std::size_t>(p - base)]
                                                  : '\0';
    };
    for (std::uint64_t p = end; p > start; --p) {
      const auto back = [&](std::uint64_t n) { return p >= n ? byteAt(p - n) : '\0'; };
      if (test({back(3), back(2), back(1), byteAt(p)})) return p;
    }
    end = start;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint64_t> partCuts(const TextRange& text, std::uint64_t size,
                                    const std::vector<std::uint64_t>& chapterStarts,
                                    std::uint64_t limit, std::uint64_t reserve) {
  std::vector<std::uint64_t> cuts;
  std::uint64_t start = 0;
  while (size - start > limit) {
    const std::uint64_t end = start + limit - reserve;  // the cut falls in (start, end]
    std::optional<std::uint64_t> cut;
    const auto chapter = std::upper_bound(chapterStarts.begin(), chapterStarts.end(), end);
    if (chapter != chapterStarts.begin() && *std::prev(chapter) > start + (end - start) / 2)
      cut = *std::prev(chapter);
    for (const CutTest test : {paragraphStart, sentenceStart, wordStart}) {
      if (!cut) cut = lastCut(text, start, end, test);
    }
    start = cut.value_or(end);
    cuts.push_back(start);
  }
  return cuts;
}

}  // namespace vexo::tools
