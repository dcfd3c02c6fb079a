// The book commands: adding, removing, listing, verifying, previewing and extracting books.
#pragma once

#include "cli/commands.h"

namespace vexo::cli {

int runAdd(Arguments arguments);
int runList(Arguments arguments);
int runExtract(Arguments arguments);
int runRemove(Arguments arguments);
int runVerify(Arguments arguments);
int runPreview(Arguments arguments);

}  // namespace vexo::cli
