#include "tools/files/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "tools/files/import_error.h"

namespace vexo::tools {

FileSource::FileSource(const std::filesystem::path& path) : path_(path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status))
    throw ImportError("cannot read " + path.string() + ": no such file");
  if (!std::filesystem::is_regular_file(status))
    throw ImportError("cannot read " + path.string() + ": not a regular file");
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw ImportError("cannot read " + path.string() + ": " + std::strerror(errno));
  size_ = std::filesystem::file_size(path, error);
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

std::size_t FileSource::read(std::span<std::uint8_t> buffer) {
  const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
  if (got == 0 && std::ferror(file_))
    throw ImportError("cannot read " + path_.string() + ": " + std::strerror(errno));
  return got;
}

std::size_t MemorySource::read(std::span<std::uint8_t> buffer) {
  const std::size_t count = std::min(buffer.size(), bytes_.size());
  if (count > 0) std::memcpy(buffer.data(), bytes_.data(), count);
  bytes_ = bytes_.subspan(count);
  return count;
}

void readAll(ByteSource& source, std::size_t chunk,
             const std::function<void(std::span<const std::uint8_t>)>& consume) {
  std::vector<std::uint8_t> buffer(chunk);
  for (;;) {
    const std::size_t got = source.read(buffer);
    if (got == 0) return;
    consume(std::span<const std::uint8_t>(buffer).first(got));
  }
}

}  // namespace vexo::tools
