// The book commands: adding books to containers, listing a library and extracting a book.
#pragma once

#include "cli/commands.h"

namespace vexo::cli {

int runAdd(Arguments arguments);
int runList(Arguments arguments);
int runExtract(Arguments arguments);

}  // namespace vexo::cli
