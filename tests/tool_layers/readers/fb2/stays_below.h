// Another reader's folder, lower layers and code outside the book tool: the check accepts them.
#pragma once

#include "common/utf8.h"
#include "text/lzhuf_format.h"
#include "tools/device_text/block_walk.h"
#include "tools/files/byte_source.h"
#include "tools/readers/html/html_import.h"
