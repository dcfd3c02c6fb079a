// What the applet's screen shows, as text: for scripted runs and tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexo::sim {

struct ScreenContents {
  std::uint32_t uiMode = 0;              // 4 library, 5 reading
  std::uint32_t promptMode = 0;          // 0 closed, 1 save, 2 restore
  std::array<std::string, 7> pageLines;  // code page 1251, as stored in the line slots
  bool hasBook = false;
  std::array<std::string, 4> bookLines;  // code page 1251
};

// As UTF-8: the seven page lines on the reading screen; the four information lines (or the
// no-books message alone) on the library screen; then, while the prompt is open, a line "--",
// its title and its three body lines. Every line ends with a newline.
std::string describeScreen(const ScreenContents& contents);

}  // namespace vexo::sim
