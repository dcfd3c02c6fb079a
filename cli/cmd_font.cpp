/*
 * Runs the font command: takes the PNG path from the options, then renders the font specimen and
 * writes it to that output.
 */
#include <exception>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/png_output.h"
#include "common/command_report.h"
#include "sim/handheld/font_specimen.h"

namespace vexo::cli {

int runFont(Arguments arguments) {
  const common::CommandReport report("vexobook font");
  OptionParser parser(report, "vexobook font --png FILE.png",
                      "Writes a specimen of the reader's built-in font to FILE: every glyph\n"
                      "enlarged on its pixel grid, and sample pages as the display shows them.");
  const std::string* png =
      parser.value("--png", "FILE.png", "the PNG file to write (- for standard output)");
  if (const int status = parser.parse(arguments); status >= 0) return status;
  // The option has no default: an empty value is a usage error, even for standard output, which
  // has to be asked for with "-".
  if (png->empty()) return parser.usageError("expected --png FILE.png");
  // Asked before the output is made, so a refused destination is reported without being opened.
  if (const std::optional<std::string> refusal = pngRefusedFor(*png)) return report.fail(*refusal);
  try {
    tools::CommandOutput output(*png);
    writePngOutput(output, sim::renderFontSpecimen());
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
