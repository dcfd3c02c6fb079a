#include "tools/device_text/reader_line_breaks.h"

#include <cstdint>

#include "text/page_window.h"
#include "tools/device_text/device_font.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kLineCharLimit = kLineSlotSize - 1;

bool isReaderBreak(std::uint8_t byte) {
  for (const std::uint8_t breakChar : kBreakChars) {
    if (byte == breakChar) return true;
  }
  return false;
}

}  // namespace

std::vector<LineSpan> readerLinesOf(std::string_view paragraph) {
  std::vector<LineSpan> lines;
  std::size_t begin = 0;
  do {
    std::int32_t width = 0;
    std::size_t count = 0;
    std::size_t lastBreakEnd = 0;  // where the line ends if it breaks at its last break; 0: none
    std::size_t lastStoredEnd = begin;
    std::size_t beforeLastStored = begin;
    std::size_t end = paragraph.size();
    for (std::size_t at = begin; at < paragraph.size(); ++at) {
      const auto byte = static_cast<std::uint8_t>(paragraph[at]);
      const std::int32_t advance = deviceCharAdvance(byte);
      if (advance == 0) continue;
      if (count == kLineCharLimit) {
        if (byte != ' ') {
          end = at;
          break;
        }
        continue;
      }
      ++count;
      width += advance;
      beforeLastStored = lastStoredEnd;
      lastStoredEnd = at + 1;
      if (width > kLineWidthLimit && byte != ' ') {
        // Back to the last break, or without one, all but the character that crossed the limit.
        end = lastBreakEnd != 0 ? lastBreakEnd : beforeLastStored;
        break;
      }
      if (isReaderBreak(byte)) lastBreakEnd = at + 1;
    }
    lines.push_back({begin, end});
    begin = end;
  } while (begin < paragraph.size());
  return lines;
}

}  // namespace vexo::tools
