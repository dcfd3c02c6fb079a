// The library writes the streams it is handed and compresses nothing: the layer check rejects it.
#pragma once

#include "tools/codec/lzhuf_encoder.h"
