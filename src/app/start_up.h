// Start-up: what appEntry does before the view exists.
#pragma once

#include "host/host_word.h"

namespace vexo {

// The launch context is never null here: appEntry has chosen the firmware's default already.
void startUp(HostWord launchContext);

}  // namespace vexo
