// The native side of the applet's platform: code addresses for the applet's handlers.
#pragma once

#include "host/host_word.h"

namespace vexo::sim {

// The applet handler behind a code address handed out by codeAddressOf, or null.
HandlerFunction nativeHandlerAt(HostWord code);

}  // namespace vexo::sim
