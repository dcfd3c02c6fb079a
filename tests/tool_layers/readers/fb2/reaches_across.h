// A reader that includes the library: the layer check rejects it.
#pragma once

#include "tools/library/container_index.h"
