// A codec header that includes a step on top: the layer check rejects it.
#pragma once

#include "tools/book_import.h"
