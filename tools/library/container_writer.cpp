/*
 * Builds the bytes of one container record in memory from a book's header texts and its stream.
 * The whole-record path goes through the header builder, and that builder checks the fields before
 * it appends a byte, so a bad text throws and leaves no partial record.
 */
#include "tools/library/container_writer.h"

#include <limits>
#include <string_view>

#include "common/little_endian.h"
#include "storage/book_container.h"

namespace vexo::tools {
namespace {

constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();

// fieldSize counts the NUL: a field of 10 bytes takes a text of 9 and refuses one of 10.
void checkField(std::string_view name, const std::string& text, std::int32_t fieldSize) {
  const auto limit = static_cast<std::size_t>(fieldSize - 1);  // the NUL takes the last byte
  if (text.size() > limit) {
    throw ContainerError(std::string(name) + " is " + std::to_string(text.size()) +
                         " bytes long in code page 1251; at most " + std::to_string(limit) +
                         " bytes fit");
  }
  // The reader would take what follows the NUL as the next field and misread the rest of the
  // record.
  if (text.find('\0') != std::string::npos) {
    throw ContainerError(std::string(name) + " holds a NUL byte, which would end it early");
  }
}

void appendField(std::vector<std::uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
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
  // Checked before the cast below, which would wrap: a stream of 4294967296 bytes would be
  // announced as 0.
  if (stream.size() > kLargestOffset) throw ContainerError("the book's data exceeds 4 GiB");
  std::vector<std::uint8_t> bytes =
      recordHeaderBytes(entry, static_cast<std::uint32_t>(stream.size()));
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

}  // namespace vexo::tools
