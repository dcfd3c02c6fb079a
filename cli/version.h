// The version of vexobook, from the project's version in CMake.
#pragma once

#include <cstdio>

namespace vexo::cli {

// "vexobook (VexoBook) 0.6": the program, the package and the version, as GNU programs say it.
inline void printVersion() { std::printf("vexobook (%s) %s\n", VEXO_PACKAGE, VEXO_VERSION); }

}  // namespace vexo::cli
