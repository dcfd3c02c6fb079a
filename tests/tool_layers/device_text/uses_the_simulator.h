// The book tool runs no part of the simulator: the layer check rejects this include.
#pragma once

#include "sim/firmware/firmware.h"
