// The active screen: each screen sets it when it takes over, and the application routes paint
// and key events by it.
#pragma once

#include <cstdint>

namespace vexo {

enum class UiMode : std::uint32_t { None = 0, Library = 4, Reading = 5 };

void setUiMode(UiMode mode);
UiMode uiMode();
// Where the mode is kept, for the applet's seam.
const UiMode* uiModeLocation();

}  // namespace vexo
