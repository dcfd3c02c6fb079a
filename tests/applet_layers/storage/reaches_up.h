// A storage header that includes a screen: the layer check rejects it.
#pragma once

#include "screens/library_screen.h"
