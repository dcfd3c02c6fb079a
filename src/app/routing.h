// Paint and key events go to the active screen, chosen by uiMode.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

void paintActiveScreen(HostWord ctx);
void routeKeyToActiveScreen(std::uint16_t code, std::uint16_t type);

}  // namespace vexo
