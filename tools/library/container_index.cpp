#include "tools/library/container_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/little_endian.h"
#include "common/path_kinds.h"
#include "storage/book_container.h"

namespace vexo::tools {
namespace {

constexpr std::uint64_t kLargestOffset = 0xFFFFFFFFu;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A container's bytes read in order from a position, from a file or from memory. next() gives
// -1 past the end, and on a read error, which the file's bytes then keep: the walk stops either
// way, and only the end of the file may be taken for the end of the records.
class FileBytes {
 public:
  explicit FileBytes(std::FILE* file) : file_(file) {}
  // A regular file seeks to any position, so a seek that fails is an error too.
  bool seek(std::uint64_t position) {
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0) return true;
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
  }
  int next() {
    const int c = std::fgetc(file_);
    if (c == EOF) noteError();
    return c;
  }
  bool read(std::uint8_t* bytes, std::size_t count) {
    if (std::fread(bytes, 1, count, file_) == count) return true;
    noteError();
    return false;
  }
  // The errno of the first read that failed; 0 when none did.
  int error() const { return error_; }

 private:
  void noteError() {
    if (error_ == 0 && std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
  }

  std::FILE* file_;
  int error_ = 0;
};

class MemoryBytes {
 public:
  explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool seek(std::uint64_t position) {
    position_ = position;
    return true;
  }
  int next() { return position_ < bytes_.size() ? bytes_[position_++] : -1; }
  bool read(std::uint8_t* bytes, std::size_t count) {
    if (position_ > bytes_.size() || bytes_.size() - position_ < count) return false;
    std::memcpy(bytes, bytes_.data() + position_, count);
    position_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// One NUL-terminated field of at most `limit` bytes with its NUL; false when it is cut off or
// has no NUL within the limit, as the scan would reject it.
template <typename Bytes>
bool readField(Bytes& bytes, std::int32_t limit, std::string& text, std::uint64_t& position) {
  text.clear();
  for (std::int32_t i = 0; i < limit; ++i) {
    const int c = bytes.next();
    if (c < 0) return false;
    ++position;
    if (c == 0) return true;
    text += static_cast<char>(c);
  }
  return false;
}

// Reads the records of a container whose fileSize is set and whose magic has been checked.
template <typename Bytes>
void readRecords(Bytes& bytes, ContainerIndex& index) {
  std::uint64_t position = kContainerMagicSize;
  index.recordsEnd = position;
  for (;;) {
    if (!bytes.seek(position)) break;
    ContainerRecord record{};
    record.recordOffset = position;
    std::uint64_t at = position;
    if (!readField(bytes, kBookIdSize, record.id, at)) break;
    bool whole = true;
    for (std::string& line : record.lines) {
      if (!readField(bytes, kBookLineSize, line, at)) {
        whole = false;
        break;
      }
    }
    std::uint8_t size[kDataSizeFieldSize];
    if (!whole || !bytes.read(size, kDataSizeFieldSize)) break;
    at += kDataSizeFieldSize;
    // Nor can it read a header that runs past them.
    if (at > kLargestOffset) break;
    record.dataOffset = at;
    record.dataSize = common::loadLe32(size);
    const std::uint64_t end = at + record.dataSize;
    index.records.push_back(record);
    if (end > index.fileSize) {
      index.lastDataCutOff = true;
      index.recordsEnd = index.fileSize;
      break;
    }
    index.recordsEnd = end;
    // The reader keeps offsets in 32 bits: a record ending past them is the last it can see.
    if (end > kLargestOffset) break;
    position = end;
  }
}

bool beginsWithMagic(const std::uint8_t* magic) {
  return std::memcmp(magic, kContainerMagic, kContainerMagicSize) == 0;
}

}  // namespace

ContainerIndex readContainerIndex(const std::filesystem::path& path) {
  ContainerIndex index;
  const common::PathDescription kind = common::describePath(path);
  switch (kind.kind) {
    case common::PathKind::Missing:
      return index;
    case common::PathKind::Other:
      index.state = ContainerState::NotAFile;
      index.notAFile = kind.what;
      return index;
    case common::PathKind::Unreadable:
      throw std::runtime_error("cannot read " + path.string() + ": " + kind.what);
    case common::PathKind::RegularFile:
      break;
  }
  const int descriptor = common::openRegularFile(path);
  const File file(::fdopen(descriptor, "rb"));
  if (!file) {
    ::close(descriptor);
    throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0)
    throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  index.state = ContainerState::NotAContainer;
  index.fileSize = static_cast<std::uint64_t>(status.st_size);

  const auto failIfUnread = [&path](const FileBytes& bytes) {
    if (bytes.error() != 0)
      throw std::runtime_error("cannot read " + path.string() + ": " +
                               std::strerror(bytes.error()));
  };
  FileBytes bytes(file.get());
  std::uint8_t magic[kContainerMagicSize] = {};
  const bool whole = bytes.read(magic, kContainerMagicSize);
  failIfUnread(bytes);
  if (!whole || !beginsWithMagic(magic)) return index;
  index.state = ContainerState::Container;
  readRecords(bytes, index);
  failIfUnread(bytes);
  return index;
}

ContainerIndex containerIndexOf(std::span<const std::uint8_t> contents) {
  ContainerIndex index;
  index.state = ContainerState::NotAContainer;
  index.fileSize = contents.size();
  if (contents.size() < kContainerMagicSize || !beginsWithMagic(contents.data())) return index;
  index.state = ContainerState::Container;
  MemoryBytes bytes(contents);
  readRecords(bytes, index);
  return index;
}

}  // namespace vexo::tools
