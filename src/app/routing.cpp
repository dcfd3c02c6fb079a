/*
 * Sends each paint or key event to the screen that is active when it arrives; in mode None both
 * are dropped.
 */
#include "app/routing.h"

#include "screens/library_screen.h"
#include "screens/reading_screen.h"
#include "screens/ui_mode.h"

namespace vexo {

void paintActiveScreen(HostWord ctx) {
  switch (uiMode()) {
    case UiMode::Library:
      paintLibrary(ctx);
      break;
    case UiMode::Reading:
      paintReading(ctx);
      break;
    case UiMode::None:
      break;
  }
}

void routeKeyToActiveScreen(std::uint16_t code, std::uint16_t type) {
  // The mode is read once, so a key that switches screens is not handled again by the new one.
  switch (uiMode()) {
    case UiMode::Library:
      handleLibraryKey(code, type);
      break;
    case UiMode::Reading:
      handleReadingKey(code, type);
      break;
    case UiMode::None:
      break;
  }
}

}  // namespace vexo
