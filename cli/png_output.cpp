#include "cli/png_output.h"

#include <unistd.h>

namespace vexo::cli {

void writePngOutput(tools::CommandOutput& output, const sim::Image& image) {
  output.write(sim::pngBytesOf(image));
  output.commit();
}

std::optional<std::string> pngRefusedFor(const std::string& target) {
  if (target != "-" || ::isatty(STDOUT_FILENO) != 1) return std::nullopt;
  return "standard output is a terminal, and a PNG image there would only garble the screen; "
         "redirect it to a file or a program (> page.png, | display), or name a file instead "
         "of -";
}

}  // namespace vexo::cli
