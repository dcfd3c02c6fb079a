// The active screen; also the screen codes of the saved state.
#pragma once

#include <cstdint>

namespace vexo {

enum class UiMode : std::uint32_t { None = 0, Library = 4, Reading = 5 };

void setUiMode(UiMode mode);
UiMode uiMode();
// Where the mode is kept, for the applet's seam.
const UiMode* uiModeLocation();

}  // namespace vexo
