/*
 * Gathers one style entry at a time and, at its end, puts its number among the headings when it
 * has an outline level or its name begins with a heading word. beginEntry() must come first, since
 * it clears what the entry before left.
 */
#include "tools/readers/rtf/rtf_style_sheet.h"

#include "common/ascii_case.h"

namespace vexo::tools {
namespace {

bool namesHeading(const std::string& name) {
  const std::string lowered = common::asciiLowered(name);
  const std::size_t first = lowered.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const std::string_view start = std::string_view(lowered).substr(first);
  // Lowering changes ASCII letters only, so the Cyrillic word is tried with both a capital and a
  // small first letter.
  return start.starts_with("heading") || start.starts_with("Заголовок") ||
         start.starts_with("заголовок");
}

}  // namespace

void RtfStyleSheet::beginEntry() {
  number_ = 0;
  outlined_ = false;
  named_ = false;
  name_.clear();
}

void RtfStyleSheet::nameText(std::string_view utf8) {
  if (named_) return;
  const std::size_t end = utf8.find(';');
  // The name ends at its first semicolon, and later text of the entry is ignored.
  if (end != std::string_view::npos) named_ = true;
  const std::string_view piece = utf8.substr(0, end);
  if (name_.size() < kNameLimit) name_.append(piece.substr(0, kNameLimit - name_.size()));
}

void RtfStyleSheet::endEntry() {
  if ((outlined_ || namesHeading(name_)) && headings_.size() < kStyleLimit)
    headings_.insert(number_);
}

}  // namespace vexo::tools
