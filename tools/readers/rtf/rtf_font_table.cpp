/*
 * Keeps one code page for each font number, with 0 standing for a font that has said none yet.
 * define() chooses the entry that the two setters then write to. A charset fills only an entry
 * still at 0, while a code page overwrites, so the result is the same whichever of the two comes
 * first. A font without an entry, or with 0 in it, falls back to the document's code page.
 */
#include "tools/readers/rtf/rtf_font_table.h"

namespace vexo::tools {

std::optional<std::int32_t> codePageOfCharset(std::int32_t charset) {
  switch (charset) {
    case 77:
      return 10000;  // Mac Roman
    case 161:
      return 1253;  // Greek
    case 162:
      return 1254;  // Turkish
    case 163:
      return 1258;  // Vietnamese
    case 177:
      return 1255;  // Hebrew
    case 178:
      return 1256;  // Arabic
    case 186:
      return 1257;  // Baltic
    case 204:
      return 1251;  // Cyrillic
    case 222:
      return 874;  // Thai
    case 238:
      return 1250;  // Central European
    case 254:
      return 437;  // PC 437
    case 255:
      return 850;  // OEM
    default:
      return std::nullopt;
  }
}

void RtfFontTable::define(std::int32_t font) {
  defining_ = font;
  // A font defined again keeps its code page. Past the limit a font gets no entry, so the setters
  // find nothing to change.
  if (!codePages_.contains(font) && codePages_.size() < kFontLimit) codePages_.emplace(font, 0);
}

void RtfFontTable::setCharset(std::int32_t charset) {
  if (!defining_) return;
  const auto entry = codePages_.find(*defining_);
  const std::optional<std::int32_t> codePage = codePageOfCharset(charset);
  if (entry != codePages_.end() && codePage && entry->second == 0) entry->second = *codePage;
}

void RtfFontTable::setCodePage(std::int32_t codePage) {
  if (!defining_) return;
  const auto entry = codePages_.find(*defining_);
  if (entry != codePages_.end() && codePage > 0) entry->second = codePage;
}

std::int32_t RtfFontTable::codePageOf(std::int32_t font, std::int32_t documentCodePage) const {
  const auto entry = codePages_.find(font);
  return entry == codePages_.end() || entry->second == 0 ? documentCodePage : entry->second;
}

}  // namespace vexo::tools
