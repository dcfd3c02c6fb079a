// A files header that includes the encoder, a layer above: the layer check rejects it.
#pragma once

#include "tools/codec/lzhuf_encoder.h"
