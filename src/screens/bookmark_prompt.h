// The bookmark prompt: a modal box over either screen that asks for a slot from 1 to 9, then
// saves the reading position there (Save) or returns to the one stored there (Restore).
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

enum class PromptMode : std::uint32_t { None = 0, Save = 1, Restore = 2 };

void setPromptMode(PromptMode mode);
PromptMode promptMode();
// Where the mode is kept, for the applet's seam.
const PromptMode* promptModeLocation();
// Drawn last by each screen's paint; nothing while the prompt is closed.
void drawPromptOverlay(HostWord ctx);
// True when the key was consumed: while the prompt is open, it takes every key.
bool handlePromptKey(std::uint16_t key);
void applySlotAction(std::int32_t slot);

}  // namespace vexo
