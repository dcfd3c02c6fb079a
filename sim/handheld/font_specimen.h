// A sheet of the built-in font for people to judge it: every glyph enlarged on its pixel grid
// with its actual-size image below, then display-sized panels drawn by the applet's own text and
// box code (glyph charts, Russian and English pages, a title bar) at 1:1 and enlarged.
#pragma once

#include "sim/front_ends/png.h"

namespace vexo::sim {

Image renderFontSpecimen();

}  // namespace vexo::sim
