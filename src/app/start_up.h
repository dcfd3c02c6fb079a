// Start-up: what appEntry does before the view exists.
#pragma once

#include "host/host_word.h"

namespace vexo {

void startUp(HostWord launchContext);

}  // namespace vexo
