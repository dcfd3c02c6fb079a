/*
 * Runs the decompress command. The input is checked first, by file type, by opening it and by
 * notAStream, and only then is the output made. The simulated device hands over decoded text in
 * pieces, which go straight to the output, and whether the stream was complete is judged after the
 * commit.
 */
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "sim/handheld/handheld_books.h"
#include "tools/codec/stream_file.h"
#include "tools/files/command_output.h"

namespace vexo::cli {

int runDecompress(Arguments arguments) {
  const common::CommandReport report("vexobook decompress");
  OptionParser parser(
      report, "vexobook decompress IN OUT",
      "Decodes the raw LZHUF stream in IN and writes its text to OUT. The reader's\n"
      "own decoder does the work, reading IN through the simulated device exactly as\n"
      "the reader reads a book. A stream that ends before its length is reported,\n"
      "after the text decoded up to that point has been written. A file whose first 4 bytes\n"
      "state more text than the rest could code (a text file, say) is refused. OUT - is\n"
      "standard output.");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 2) return parser.usageError("expected IN and OUT");
  const std::filesystem::path input = (*paths)[0];
  const std::filesystem::path output = (*paths)[1];

  // This check stands outside the try block, so it uses the overload that does not throw. For a
  // directory, error stays clear and the fixed wording is used instead.
  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) {
    return report.fail("cannot read " + input.string() + ": " +
                       (error ? error.message() : std::string("not a regular file")));
  }
  if (!std::ifstream(input, std::ios::binary)) return report.fail("cannot read " + input.string());

  try {
    if (const std::optional<std::string> problem = tools::notAStream(input))
      return report.fail(*problem);
    tools::CommandOutput out(output);
    sim::HandheldBooks handheld;
    // Offset 0 because the stream starts at the first byte of the file, not inside a container.
    const sim::DecodedStream stream =
        handheld.decode(input, 0, [&out](std::string_view text) { out.write(text); });
    // Committed before the completeness check, so that a stream cut short still leaves its decoded
    // text while the command reports failure.
    out.commit();
    if (!stream.complete) {
      return report.fail(input.string() + " ends before the end of its text; wrote the " +
                         std::to_string(stream.decoded) + " bytes decoded up to there");
    }
  } catch (const std::exception& problem) {
    return report.fail(problem.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
