// The handheld's 96x92 four-grey display.
#pragma once

#include <array>
#include <cstdint>

#include "host/services.h"

namespace vexo::sim {

inline constexpr int kDisplayWidth = 96;
inline constexpr int kDisplayHeight = 92;

class Display {
 public:
  Display() { fill(Colour::White); }

  Colour at(int x, int y) const {
    return static_cast<Colour>(pixels_[static_cast<std::size_t>(y * kDisplayWidth + x)]);
  }
  void fill(Colour colour) { pixels_.fill(static_cast<std::uint8_t>(colour)); }
  const std::uint8_t* pixels() const { return pixels_.data(); }
  bool operator==(const Display& other) const { return pixels_ == other.pixels_; }

  // Both clip to the display: nothing outside it is written.
  void setPixel(std::int32_t x, std::int32_t y, Colour colour);
  // Horizontal or vertical lines, both end points included; reports false for any other line.
  bool drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Colour colour);

 private:
  std::array<std::uint8_t, kDisplayWidth * kDisplayHeight> pixels_{};
};

}  // namespace vexo::sim
