/*
 * Strips the marks in one pass, with two flags that outlast a call, so a mark and its CR may fall
 * in different pieces.
 */
#include "tools/device_text/layout_marks.h"

namespace vexo::tools {

void LayoutMarkStripper::strip(std::string_view piece, std::string& out) {
  for (const char byte : piece) {
    if (crDue_) {
      crDue_ = false;
      if (byte == '\r') continue;
    }
    if (byte == kHyphenMark) {
      hyphenHeld_ = false;
      crDue_ = true;
      continue;
    }
    // No hyphen mark followed, so the held hyphen is the text's own. Of "--" the first goes out
    // here and the second is then held in turn.
    if (hyphenHeld_) {
      out += '-';
      hyphenHeld_ = false;
    }
    if (byte == kBreakMark || byte == kSpaceMark) {
      if (byte == kSpaceMark) out += ' ';
      crDue_ = true;
      continue;
    }
    if (byte == '-') {
      hyphenHeld_ = true;
      continue;
    }
    out += byte;
  }
}

void LayoutMarkStripper::finish(std::string& out) {
  if (hyphenHeld_) out += '-';
  hyphenHeld_ = false;
  crDue_ = false;
}

std::string withoutLayoutMarks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  LayoutMarkStripper stripper;
  stripper.strip(text, out);
  stripper.finish(out);
  return out;
}

}  // namespace vexo::tools
