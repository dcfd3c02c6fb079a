/*
 * Lists the records of a container file by reading only their fields and seeking past their data.
 * readContainerIndex() checks the magic first, then takes records one after another, with
 * readField() advancing the offset as it reads each text field. The walk ends at the first record
 * that is incomplete, and what was listed before it is kept.
 */
#include "tools/container_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "storage/book_container.h"

namespace vexo::tools {
namespace {

constexpr std::uint64_t kLargestOffset = 0xFFFFFFFFu;

// unique_ptr calls this only for a non-null pointer, so a failed fopen() never reaches fclose(),
// and each return or throw after a successful one closes the file.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One NUL-terminated field of at most `limit` bytes with its NUL; false when it is cut off or
// has no NUL within the limit, as the scan would reject it.
bool readField(std::FILE* file, std::int32_t limit, std::string& text, std::uint64_t& position) {
  text.clear();
  // The NUL counts towards the limit: with a limit of 4, "abc" and its NUL pass and move
  // `position` by 4, while four other bytes fail.
  for (std::int32_t i = 0; i < limit; ++i) {
    const int c = std::fgetc(file);
    if (c == EOF) return false;
    ++position;
    if (c == 0) return true;
    text += static_cast<char>(c);
  }
  return false;
}

}  // namespace

ContainerIndex readContainerIndex(const std::filesystem::path& path) {
  ContainerIndex index;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return index;
  index.state = ContainerState::NotAContainer;
  if (!std::filesystem::is_regular_file(status)) return index;
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
  index.fileSize = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("cannot read " + path.string() + ": " + error.message());

  std::uint8_t magic[kContainerMagicSize] = {};
  if (std::fread(magic, 1, kContainerMagicSize, file.get()) != kContainerMagicSize ||
      std::memcmp(magic, kContainerMagic, kContainerMagicSize) != 0) {
    return index;
  }
  index.state = ContainerState::Container;
  std::uint64_t position = kContainerMagicSize;
  // Set before the loop, so a container without records ends right after its magic.
  index.recordsEnd = position;
  for (;;) {
    if (std::fseek(file.get(), static_cast<long>(position), SEEK_SET) != 0) break;
    ContainerRecord record{};
    record.recordOffset = position;
    std::uint64_t at = position;
    // At the end of the file the first fgetc() gives EOF and the loop stops here, which is also
    // the normal way out. recordsEnd still points behind the last record listed.
    if (!readField(file.get(), kBookIdSize, record.id, at)) break;
    bool whole = true;
    for (std::string& line : record.lines) {
      if (!readField(file.get(), kBookLineSize, line, at)) {
        whole = false;
        break;
      }
    }
    std::uint8_t size[kDataSizeFieldSize];
    if (!whole || std::fread(size, 1, kDataSizeFieldSize, file.get()) != kDataSizeFieldSize) break;
    at += kDataSizeFieldSize;
    record.dataOffset = at;
    // The top byte is converted before its shift, because 0x80 or more shifted by 24 as an int
    // would run into the sign bit.
    record.dataSize = static_cast<std::uint32_t>(size[0] | size[1] << 8 | size[2] << 16) |
                      static_cast<std::uint32_t>(size[3]) << 24;
    const std::uint64_t end = at + record.dataSize;
    index.records.push_back(record);
    // The record is already in the list and keeps the size it states, so its dataOffset plus
    // dataSize can lie past fileSize.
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
  // A read error and the end of the file both leave the loop by the same breaks; only the stream's
  // error flag, which fseek() does not clear, tells them apart.
  if (std::ferror(file.get())) throw std::runtime_error("cannot read " + path.string());
  return index;
}

}  // namespace vexo::tools
