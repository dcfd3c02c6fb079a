// The records of book containers: a book's header fields, checked, and its stream, as the
// library's updates write them (tools/library/library_update.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::tools {

// The header texts of a book, code page 1251 bytes without their NULs.
struct BookEntry {
  std::string id;                    // at most 9 bytes
  std::array<std::string, 4> lines;  // line1 to line4, at most 19 bytes each
};

// Bad input: a field that does not fit, a file that is not a container, a container or text
// too large for 32-bit offsets.
class ContainerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ContainerError naming the first field that is too long or holds a NUL byte.
void checkBookEntry(const BookEntry& entry);

// A record's header: the NUL-terminated fields and the stream's size.
std::vector<std::uint8_t> recordHeaderBytes(const BookEntry& entry, std::uint32_t dataSize);

// One book record: the NUL-terminated fields, the stream's size and the stream.
std::vector<std::uint8_t> bookRecordBytes(const BookEntry& entry,
                                          std::span<const std::uint8_t> stream);

}  // namespace vexo::tools
