#include "tools/codec/stream_file.h"

#include <stdexcept>
#include <string>

#include "tools/codec/lzhuf_encoder.h"
#include "tools/files/command_output.h"

namespace vexo::tools {

void writeStreamFile(const std::filesystem::path& input, const std::filesystem::path& output) {
  // Before the output is opened: a FIFO would wait for its reader first.
  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) {
    throw std::runtime_error("cannot read " + input.string() + ": " +
                             (error ? error.message() : std::string("not a regular file")));
  }
  CommandOutput out(output);
  compressFile(input, [&out](std::span<const std::uint8_t> bytes) { out.write(bytes); });
  out.commit();
}

}  // namespace vexo::tools
