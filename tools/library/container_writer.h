// Writing book containers: one record per book, appended to the container's list, the file
// replaced atomically so that a failure never leaves half a container or loses its books.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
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

struct AddedBook {
  std::uint32_t textSize;    // bytes of device text
  std::uint32_t dataSize;    // bytes of its LZHUF stream
  std::uint32_t dataOffset;  // where the stream begins in the container
};

// Compresses `text` (device text: code page 1251, CR line ends) and appends the book to the
// container at `path`, creating the container when the file does not exist. Throws
// ContainerError for bad input and std::runtime_error when the file cannot be read or written;
// the container is unchanged then.
AddedBook addBook(const std::filesystem::path& path, const BookEntry& entry,
                  std::span<const std::uint8_t> text);

}  // namespace vexo::tools
