/*
 * Compresses one file into a partial file beside the output and renames it into place only when
 * complete, so a failure midway does not leave a truncated file under the output's name.
 */
#include "tools/stream_file.h"

#include <exception>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "tools/lzhuf_encoder.h"

namespace vexo::tools {

void writeStreamFile(const std::filesystem::path& input, const std::filesystem::path& output) {
  std::filesystem::path partial = output;
  partial += ".partial";
  try {
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("cannot write " + partial.string());
      compressFile(input, out);
      // Closing flushes buffered data, so the check after it also sees late write errors.
      out.close();
      if (!out) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

}  // namespace vexo::tools
