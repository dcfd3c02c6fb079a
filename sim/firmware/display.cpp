/*
 * Draws pixels and straight lines into the display's array, one byte per pixel, row by row. Lines
 * go through setPixel, which has the last word on clipping.
 */
#include "sim/firmware/display.h"

#include <algorithm>

namespace vexo::sim {

void Display::setPixel(std::int32_t x, std::int32_t y, Colour colour) {
  if (x < 0 || y < 0 || x >= kDisplayWidth || y >= kDisplayHeight) return;
  // Two bits hold the four greys. Pixel (2, 1) is at index 98.
  pixels_[static_cast<std::size_t>(y * kDisplayWidth + x)] =
      static_cast<std::uint8_t>(static_cast<std::uint32_t>(colour) & 3u);
}

bool Display::drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       Colour colour) {
  if (x1 != x2 && y1 != y2) return false;
  // Clamp first so that far-off coordinates cost nothing.
  const std::int32_t left = std::max(std::min(x1, x2), 0);
  // A line wholly outside ends up with its start beyond its end, so the loops do not run: x from
  // 100 to 120 gives left 100 and right 95.
  const std::int32_t right = std::min(std::max(x1, x2), kDisplayWidth - 1);
  const std::int32_t top = std::max(std::min(y1, y2), 0);
  const std::int32_t bottom = std::min(std::max(y1, y2), kDisplayHeight - 1);
  for (std::int32_t y = top; y <= bottom; ++y) {
    for (std::int32_t x = left; x <= right; ++x) setPixel(x, y, colour);
  }
  return true;
}

}  // namespace vexo::sim
