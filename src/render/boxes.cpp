/*
 * Builds boxes from horizontal and vertical lines, the only kinds drawLine supports; a filled box
 * is one horizontal line per row.
 */
#include "render/boxes.h"

namespace vexo {
namespace {

constexpr Colour kOutlineColour = Colour::DarkGrey;
constexpr Colour kShadowColour = Colour::LightGrey;

}  // namespace

void drawFrame(HostWord ctx, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  drawLine(ctx, x, y, x + w, y, kOutlineColour);
  drawLine(ctx, x, y + h, x + w, y + h, kOutlineColour);
  drawLine(ctx, x, y, x, y + h, kOutlineColour);
  drawLine(ctx, x + w, y, x + w, y + h, kOutlineColour);
  // The shadow starts one pixel in from the outline's corner: with x = 0, y = 0 and w = 94 it
  // stands in column 95 from row 1 down.
  drawLine(ctx, x + w + 1, y + 1, x + w + 1, y + h + 1, kShadowColour);
  drawLine(ctx, x + 1, y + h + 1, x + w + 1, y + h + 1, kShadowColour);
}

void fillRect(HostWord ctx, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              Colour colour) {
  for (std::int32_t i = 0; i < h; ++i) drawLine(ctx, x, y + i, x + w, y + i, colour);
}

}  // namespace vexo
