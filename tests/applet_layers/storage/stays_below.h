// Its own folder and a lower layer: the layer check accepts both includes.
#pragma once

#include "host/host_word.h"
#include "storage/reaches_up.h"
