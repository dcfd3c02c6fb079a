/*
 * Runs the compress command: the two positional paths go to writeStreamFile, and an exception from
 * it becomes the command's failure status.
 */
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "tools/codec/stream_file.h"

namespace vexo::cli {

int runCompress(Arguments arguments) {
  const common::CommandReport report("vexobook compress");
  OptionParser parser(
      report, "vexobook compress IN OUT",
      "Compresses the bytes of IN, unchanged, into a raw LZHUF stream in OUT: the\n"
      "4-byte little-endian length, then the coded bits, as a book's text is stored.\n"
      "OUT - is standard output.");
  // The list behind this pointer is read only after parse has run. A negative status from parse
  // means go on; zero or more ends the command.
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 2) return parser.usageError("expected IN and OUT");
  try {
    tools::writeStreamFile((*paths)[0], (*paths)[1]);
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
