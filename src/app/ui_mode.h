// The active screen belongs to the screens; this header only forwards to it for code outside
// the applet that still includes it here.
#pragma once

#include "screens/ui_mode.h"
