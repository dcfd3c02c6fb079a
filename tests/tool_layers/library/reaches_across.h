// The library and the readers share a layer and are independent: the layer check rejects this.
#pragma once

#include "tools/readers/fb2/fb2_import.h"
