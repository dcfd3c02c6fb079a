// An image written as PNG to where a command was told: a file, or "-" for standard output.
#pragma once

#include <string>

#include "sim/front_ends/png.h"

namespace vexo::cli {

// Throws std::runtime_error naming the target when it cannot be written (see CommandOutput).
void writePngOutput(const std::string& target, const sim::Image& image);

}  // namespace vexo::cli
