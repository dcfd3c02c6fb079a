// A step on top includes any folder and the other steps: the layer check accepts it.
#pragma once

#include "tools/book_import.h"
#include "tools/library/library_update.h"
#include "tools/readers/fb2/fb2_import.h"
