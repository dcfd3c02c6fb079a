/*
 * Reads input piece by piece from a file or from memory behind one interface, with 0 bytes as the
 * sign of the end. The file source checks its path and opens the file in the constructor, so one
 * that exists can be read at once. readAll drives a source until that 0, passing each piece on.
 */
#include "tools/files/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "common/path_kinds.h"
#include "tools/files/import_error.h"

namespace vexo::tools {

FileSource::FileSource(const std::filesystem::path& path) : path_(path) {
  const common::PathDescription kind = common::describePath(path);
  if (kind.kind == common::PathKind::Missing)
    throw ImportError("cannot read " + path.string() + ": no such file");
  if (kind.kind == common::PathKind::Other)
    throw ImportError("cannot read " + path.string() + ": it is " + kind.what +
                      ", not a regular file");
  // Opened without waiting, and checked on what was opened: a FIFO in the file's place would
  // hold the command for ever.
  int descriptor = -1;
  try {
    descriptor = common::openRegularFile(path);
  } catch (const std::runtime_error& error) {
    throw ImportError(error.what());
  }
  file_ = ::fdopen(descriptor, "rb");
  if (!file_) {
    // Saved first, since close may set errno anew; fdopen failed, so the descriptor is still ours
    // to close.
    const int cause = errno;
    ::close(descriptor);
    throw ImportError("cannot read " + path.string() + ": " + std::strerror(cause));
  }
  std::error_code error;
  size_ = std::filesystem::file_size(path, error);
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

std::size_t FileSource::read(std::span<std::uint8_t> buffer) {
  const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
  // Bytes read before an error are returned as usual; the error is thrown by a later read that
  // gets none.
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

void readAll(ByteSource& source, std::size_t chunk, const ByteSink& consume) {
  std::vector<std::uint8_t> buffer(chunk);
  for (;;) {
    const std::size_t got = source.read(buffer);
    if (got == 0) return;
    // The piece lies in the buffer that the next read overwrites, so `consume` must copy what it
    // keeps.
    consume(std::span<const std::uint8_t>(buffer).first(got));
  }
}

}  // namespace vexo::tools
