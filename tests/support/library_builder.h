// Builds book containers byte by byte for tests, well-formed or not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/library_files.h"
#include "common/little_endian.h"
#include "tests/support/temp_folder.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo::test {

// Turns books held in memory into container files: bookRecord encodes one book, containerBytes
// joins the records in the order given, and writeContainer stores them under the numbered name
// from containerPath. No field is checked on the way, so a test can pass odd values or alter the
// returned bytes before writing them.
struct TestBook {
  std::string id;
  std::string line1, line2, line3, line4;
  std::string text;  // code page 1251, CR line ends
};

inline std::vector<std::uint8_t> bookRecord(const TestBook& book) {
  std::vector<std::uint8_t> record;
  // A zero byte ends each field, so an empty line still takes one byte, and a zero inside a field
  // would shift all that follows.
  for (const std::string* field : {&book.id, &book.line1, &book.line2, &book.line3, &book.line4}) {
    record.insert(record.end(), field->begin(), field->end());
    record.push_back(0);
  }
  const std::vector<std::uint8_t> data = tools::compressBytes(
      {reinterpret_cast<const std::uint8_t*>(book.text.data()), book.text.size()});
  const auto size = static_cast<std::uint32_t>(data.size());
  // Counts the compressed stream, not the text.
  common::appendLe32(record, size);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

inline std::vector<std::uint8_t> containerBytes(const std::vector<TestBook>& books) {
  // With no books, these four bytes are the whole container.
  std::vector<std::uint8_t> bytes = {'V', 'B', 'D', '1'};
  for (const TestBook& book : books) {
    const std::vector<std::uint8_t> record = bookRecord(book);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

inline std::filesystem::path containerPath(const std::filesystem::path& folder,
                                           std::int32_t fileId) {
  return folder / common::numberedFileName(fileId);
}

inline void writeContainer(const std::filesystem::path& folder, std::int32_t fileId,
                           const std::vector<TestBook>& books) {
  writeBytes(containerPath(folder, fileId), containerBytes(books));
}

// Numbered lines "Line 1" ... separated by CR: each is one display line.
inline std::string numberedLines(int count, bool finalCr = false) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "Line " + std::to_string(i);
    if (i < count || finalCr) text += '\r';
  }
  return text;
}

}  // namespace vexo::test
