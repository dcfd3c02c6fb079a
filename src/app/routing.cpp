#include "app/routing.h"

#include "app/ui_mode.h"

namespace vexo {

void paintActiveScreen(HostWord) {
  switch (uiMode()) {
    case UiMode::Library:
    case UiMode::Reading:
    case UiMode::None:
      break;
  }
}

void routeKeyToActiveScreen(std::uint16_t, std::uint16_t) {
  switch (uiMode()) {
    case UiMode::Library:
    case UiMode::Reading:
    case UiMode::None:
      break;
  }
}

}  // namespace vexo
