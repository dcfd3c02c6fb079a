// Text and storage share a layer and are independent: the layer check rejects this include.
#pragma once

#include "storage/book_container.h"
