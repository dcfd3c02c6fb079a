/*
 * Wraps a stdio file so that a failed open, write, position query or close throws with errno's
 * text; callers finish with close(), since the destructor cannot report a late error.
 */
#include "tools/files/output_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vexo::tools {

OutputFile::OutputFile(const std::filesystem::path& path, const char* mode)
    : path_(path), file_(std::fopen(path.c_str(), mode)) {
  if (!file_) fail();
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
    fail();
}

std::uint64_t OutputFile::position() {
  const long position = std::ftell(file_.get());
  if (position < 0) fail();
  return static_cast<std::uint64_t>(position);
}

void OutputFile::close() {
  // Released first, so that the deleter cannot close the file a second time when fail() throws.
  std::FILE* file = file_.release();
  if (std::fflush(file) != 0) {
    const int cause = errno;
    std::fclose(file);
    // fclose may have changed errno, which fail() reads.
    errno = cause;
    fail();
  }
  if (std::fclose(file) != 0) fail();
}

void OutputFile::fail() const {
  throw std::runtime_error("cannot write the temporary file " + path_.string() + ": " +
                           std::strerror(errno));
}

}  // namespace vexo::tools
