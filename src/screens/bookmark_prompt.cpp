/*
 * Keeps the prompt's mode and does what depends on it: drawing the box, taking keys while it is
 * open and acting on the chosen slot. A digit from 1 to 9 saves or restores through the position
 * records and then closes the prompt; 0 closes it with no other effect.
 */
#include "screens/bookmark_prompt.h"

#include "host/applet_state.h"
#include "render/boxes.h"
#include "render/font.h"
#include "screens/key_codes.h"
#include "screens/position_records.h"
#include "screens/screen_texts.h"

namespace vexo {
namespace {

VEXO_STATE PromptMode activePromptMode;

void drawScreenText(HostWord ctx, std::int32_t x, std::int32_t y, const ScreenText& text) {
  drawText(ctx, x, y, text.bytes(), text.length);
}

}  // namespace

void setPromptMode(PromptMode mode) { activePromptMode = mode; }
PromptMode promptMode() { return activePromptMode; }
const PromptMode* promptModeLocation() { return &activePromptMode; }

void drawPromptOverlay(HostWord ctx) {
  if (activePromptMode == PromptMode::None) return;
  // Clears columns 7 to 87 and rows 18 to 77; the frame's right and bottom edges then fall on
  // column 88 and row 78.
  fillRect(ctx, 7, 18, 80, 60, Colour::White);
  drawFrame(ctx, 7, 18, 81, 60);
  fillRect(ctx, 7, 18, 80, 15, Colour::DarkGrey);
  setTextColour(Colour::White);
  drawScreenText(ctx, 10, 18, activePromptMode == PromptMode::Save ? kSaveTitle : kRestoreTitle);
  // The text colour is shared by everything drawn later, so White must not outlast the title.
  setTextColour(Colour::Black);
  drawScreenText(ctx, 10, 36, kPromptLine1);
  drawScreenText(ctx, 10, 48, kPromptLine2);
  drawScreenText(ctx, 10, 61, kPromptLine3);
}

bool handlePromptKey(std::uint16_t key) {
  if (activePromptMode == PromptMode::None) return false;
  if (key >= KEY_1 && key <= KEY_9) {
    // The digit codes are consecutive, so KEY_3 gives slot 0x33 - 0x30 = 3.
    applySlotAction(key - KEY_0);
  } else if (key == KEY_0) {
    setPromptMode(PromptMode::None);
  }
  return true;
}

void applySlotAction(std::int32_t slot) {
  if (activePromptMode == PromptMode::Save) {
    fillPositionRecord(*bookmarkSlot(slot));
    saveStateReading();
  } else if (activePromptMode == PromptMode::Restore) {
    restorePositionRecord(*bookmarkSlot(slot));
  }
  setPromptMode(PromptMode::None);
}

}  // namespace vexo
