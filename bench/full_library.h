// A full library for the benchmarks: 21 containers of 50 books each, or the same 1,050 books in
// one container; every book a short text, "Author N" on its first line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/library_files.h"
#include "storage/book_container.h"
#include "tests/support/temp_folder.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/library/container_writer.h"

namespace vexo::bench {

inline constexpr std::int32_t kContainers = kLastContainerFileId - kFirstContainerFileId + 1;
inline constexpr std::int32_t kBooksPerContainer = 50;
inline constexpr std::int32_t kBookCount = kContainers * kBooksPerContainer;

// The full library in `containers` containers from the first id on, the books shared out evenly.
inline void writeFullLibrary(const std::filesystem::path& folder,
                             std::int32_t containers = kContainers) {
  const std::int32_t booksPerContainer = kBookCount / containers;
  const std::string text = "A short text, stored as every book is.\r";
  const std::vector<std::uint8_t> stream =
      tools::compressBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  for (std::int32_t c = 0; c < containers; ++c) {
    std::vector<std::uint8_t> bytes(std::begin(kContainerMagic), std::end(kContainerMagic));
    for (std::int32_t b = 0; b < booksPerContainer; ++b) {
      const std::string number = std::to_string(c * booksPerContainer + b + 1);
      const tools::BookEntry entry{"book" + number,
                                   {"Author " + number, "Title " + number, "", "2024"}};
      const std::vector<std::uint8_t> record = tools::bookRecordBytes(entry, stream);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    test::writeBytes(folder / common::numberedFileName(kFirstContainerFileId + c), bytes);
  }
}

}  // namespace vexo::bench
