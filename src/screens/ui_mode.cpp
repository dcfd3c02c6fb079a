/*
 * Holds the active screen in one variable, read by value or through its address.
 */
#include "screens/ui_mode.h"

#include "host/applet_state.h"

namespace vexo {
namespace {

VEXO_STATE UiMode activeMode;

}  // namespace

void setUiMode(UiMode mode) { activeMode = mode; }
UiMode uiMode() { return activeMode; }
const UiMode* uiModeLocation() { return &activeMode; }

}  // namespace vexo
