#include "cli/png_output.h"

#include "tools/files/command_output.h"

namespace vexo::cli {

void writePngOutput(const std::string& target, const sim::Image& image) {
  tools::CommandOutput output(target);
  output.write(sim::pngBytesOf(image));
  output.commit();
}

}  // namespace vexo::cli
