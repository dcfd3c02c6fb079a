#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "cli/codec_commands.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "tools/lzhuf_encoder.h"

namespace vexo::cli {

int runCompress(Arguments arguments) {
  OptionParser parser(
      "vexobook compress IN OUT",
      "Compresses the bytes of IN, unchanged, into a raw LZHUF stream in OUT: the\n"
      "4-byte little-endian length, then the coded bits, as a book's text is stored.");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 2) return parser.usageError("expected IN and OUT");
  const std::filesystem::path input = (*paths)[0];
  const std::filesystem::path output = (*paths)[1];

  // Written beside OUT and renamed into place, so a failed run leaves no half stream.
  std::filesystem::path partial = output;
  partial += ".partial";
  try {
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot write " + partial.string());
      tools::compressFile(input, out);
      out.close();
      if (!out) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);
  } catch (const std::exception& error) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return common::CommandReport("vexobook compress").fail(error.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
