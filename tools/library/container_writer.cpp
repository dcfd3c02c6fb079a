#include "tools/library/container_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>

#include "common/little_endian.h"
#include "storage/book_container.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/files/atomic_file.h"

namespace vexo::tools {
namespace {

constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

void checkField(std::string_view name, const std::string& text, std::int32_t fieldSize) {
  const auto limit = static_cast<std::size_t>(fieldSize - 1);  // the NUL takes the last byte
  if (text.size() > limit) {
    throw ContainerError(std::string(name) + " is " + std::to_string(text.size()) +
                         " bytes long in code page 1251; at most " + std::to_string(limit) +
                         " bytes fit");
  }
  if (text.find('\0') != std::string::npos) {
    throw ContainerError(std::string(name) + " holds a NUL byte, which would end it early");
  }
}

void appendField(std::vector<std::uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
}

std::vector<std::uint8_t> existingContainer(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (error) throw std::runtime_error("cannot read " + path.string() + ": " + error.message());
    return {std::begin(kContainerMagic), std::end(kContainerMagic)};
  }
  if (!std::filesystem::is_regular_file(path, error)) {
    throw ContainerError(path.string() + " is not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  if (bytes.size() < kContainerMagicSize ||
      !std::equal(std::begin(kContainerMagic), std::end(kContainerMagic), bytes.begin())) {
    throw ContainerError(path.string() +
                         " is not a book container: it does not begin with \"VBD1\"");
  }
  return bytes;
}

}  // namespace

void checkBookEntry(const BookEntry& entry) {
  checkField("id", entry.id, kBookIdSize);
  for (std::size_t i = 0; i < entry.lines.size(); ++i) {
    checkField("line" + std::to_string(i + 1), entry.lines[i], kBookLineSize);
  }
}

std::vector<std::uint8_t> recordHeaderBytes(const BookEntry& entry, std::uint32_t dataSize) {
  checkBookEntry(entry);
  std::vector<std::uint8_t> bytes;
  appendField(bytes, entry.id);
  for (const std::string& line : entry.lines) appendField(bytes, line);
  common::appendLe32(bytes, dataSize);
  return bytes;
}

std::vector<std::uint8_t> bookRecordBytes(const BookEntry& entry,
                                          std::span<const std::uint8_t> stream) {
  if (stream.size() > kLargestOffset) throw ContainerError("the book's data exceeds 4 GiB");
  std::vector<std::uint8_t> bytes =
      recordHeaderBytes(entry, static_cast<std::uint32_t>(stream.size()));
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

AddedBook addBook(const std::filesystem::path& path, const BookEntry& entry,
                  std::span<const std::uint8_t> text) {
  checkBookEntry(entry);
  if (text.size() > kLargestOffset) throw ContainerError("the book's text exceeds 4 GiB");
  std::vector<std::uint8_t> container = existingContainer(path);
  const std::vector<std::uint8_t> stream = compressBytes(text);
  const std::vector<std::uint8_t> record = bookRecordBytes(entry, stream);
  // The reader addresses its containers with 32-bit offsets.
  if (container.size() + record.size() > kLargestOffset) {
    throw ContainerError("adding the book would make " + path.string() + " larger than 4 GiB");
  }
  const auto dataOffset =
      static_cast<std::uint32_t>(container.size() + record.size() - stream.size());
  container.insert(container.end(), record.begin(), record.end());
  replaceFileAtomically(path, container);
  return {static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(stream.size()),
          dataOffset};
}

}  // namespace vexo::tools
