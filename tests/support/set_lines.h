// The lines of a text the line setter made, as the reader's slots hold them: its marks and CRs
// left out (a line ended at a space ends without it), so that they compare with what the reader
// shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/device_text/device_font.h"

namespace vexo::test {

inline std::vector<std::string> setLinesOf(const std::string& set) {
  std::vector<std::string> lines(1);
  for (const char c : set) {
    if (c == '\r') {
      lines.emplace_back();
    } else if (tools::deviceHasGlyph(static_cast<std::uint8_t>(c))) {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace vexo::test
