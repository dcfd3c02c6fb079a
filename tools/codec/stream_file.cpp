/*
 * Writes a file's bytes as a compressed stream and tells whether an existing file could be one.
 * writeStreamFile() joins compressFile() to a CommandOutput and commits it last. notAStream()
 * decodes nothing: it compares the length stated in the first 4 bytes with the limit mostTextOf()
 * computes from the bytes after them.
 */
#include "tools/codec/stream_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/little_endian.h"
#include "text/lzhuf_format.h"

#include "tools/codec/lzhuf_encoder.h"
#include "tools/files/command_output.h"

namespace vexo::tools {

void writeStreamFile(const std::filesystem::path& input, const std::filesystem::path& output) {
  // Before the output is opened: a FIFO would wait for its reader first.
  std::error_code error;
  // A directory is refused without `error` being set, so the message needs words of its own for
  // that case.
  if (!std::filesystem::is_regular_file(input, error)) {
    throw std::runtime_error("cannot read " + input.string() + ": " +
                             (error ? error.message() : std::string("not a regular file")));
  }
  CommandOutput out(output);
  compressFile(input, [&out](std::span<const std::uint8_t> bytes) { out.write(bytes); });
  // Reached only when compressFile() has returned; when it throws, the output is left uncommitted.
  out.commit();
}

std::uint64_t mostTextOf(std::uint64_t codedBytes) {
  return codedBytes * 8 / 10 * static_cast<std::uint64_t>(kMaxMatch);
}

std::optional<std::string> notAStream(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 4> length{};
  in.read(length.data(), length.size());
  // A file shorter than 4 bytes also fails the read but sets eof, and is left to the size check
  // below. A file that did not open fails without eof and throws here.
  if (!in && !in.eof()) {
    throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
  }
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(file, error);
  if (error) throw std::runtime_error("cannot read " + file.string() + ": " + error.message());
  if (size < length.size()) {
    return file.string() + " holds " + std::to_string(size) +
           " bytes, too few for the 4-byte text length a stream begins with";
  }
  // A text file that begins with "The " states 543516756 bytes here, since its letters are read
  // least significant byte first.
  const std::uint32_t stated =
      common::loadLe32(reinterpret_cast<const std::uint8_t*>(length.data()));
  const std::uint64_t most = mostTextOf(size - length.size());
  if (stated <= most) return std::nullopt;
  return file.string() + " is no LZHUF stream: its first 4 bytes state a text of " +
         std::to_string(stated) + " bytes, and its " + std::to_string(size - length.size()) +
         " bytes after them hold at most " + std::to_string(most) +
         " (a stream is what vexobook compress writes)";
}

}  // namespace vexo::tools
