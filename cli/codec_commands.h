// The stream commands: a raw LZHUF stream from a text and back.
#pragma once

#include "cli/commands.h"

namespace vexo::cli {

int runCompress(Arguments arguments);
int runDecompress(Arguments arguments);

}  // namespace vexo::cli
