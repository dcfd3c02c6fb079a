// Boxes drawn with the host's lines, both end points of every line included.
#pragma once

#include <cstdint>

#include "host/host_word.h"
#include "host/services.h"

namespace vexo {

// A DarkGrey outline over columns x..x+w and rows y..y+h, with a LightGrey shadow one pixel
// right and below it. The inside is left as it is.
void drawFrame(HostWord ctx, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
// Columns x..x+w (w + 1 pixels) and rows y..y+h-1 (h rows); nothing when h <= 0.
void fillRect(HostWord ctx, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              Colour colour);

}  // namespace vexo
