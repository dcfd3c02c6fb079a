#include "cli/png_output.h"

namespace vexo::cli {

void writePngOutput(tools::CommandOutput& output, const sim::Image& image) {
  output.write(sim::pngBytesOf(image));
  output.commit();
}

}  // namespace vexo::cli
