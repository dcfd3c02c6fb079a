// An image written as PNG to where a command was told: a file, or "-" for standard output.
#pragma once

#include <optional>
#include <string>

#include "sim/front_ends/png.h"
#include "tools/files/command_output.h"

namespace vexo::cli {

// Writes and commits the image. Throws std::runtime_error naming the target when it cannot be
// written.
void writePngOutput(tools::CommandOutput& output, const sim::Image& image);
// Why the image is not to be written to `target`: "-" when standard output is a terminal, where
// its bytes would only garble the screen; nullopt otherwise.
std::optional<std::string> pngRefusedFor(const std::string& target);

}  // namespace vexo::cli
