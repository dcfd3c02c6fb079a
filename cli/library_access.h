// A library folder, or a single container file, served to the reader's own library scan,
// decoder and page window by a simulated handheld, so the book commands see books exactly as
// the reader does. The handheld keeps its state file in a scratch folder of its own: nothing
// here writes to the library.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/device.h"
#include "tools/scratch_folder.h"

namespace vexo::cli {

struct LibraryBook {
  std::int32_t number;  // in the scan's order, from 1
  std::int32_t fileId;
  std::filesystem::path container;
  std::string id;                    // code page 1251
  std::array<std::string, 4> lines;  // code page 1251
  std::uint32_t dataOffset;
  std::uint32_t dataSize;
};

// What decoding a whole book gives: its length, and whether the stream held all of it.
struct StreamCheck {
  std::uint64_t decoded;
  bool complete;  // false when the stream ran out of input before its announced length
};

struct PageCount {
  std::int32_t pages;
  bool complete;  // false when the stream ran out of input: the pages end early
};

struct BookText {
  std::string bytes;  // code page 1251, as stored
  bool complete;      // false when the stream ended before its announced length
};

class LibraryAccess {
 public:
  // A folder is the handheld's library folder; a file is served as its first container, alone.
  // Throws std::runtime_error when the path does not exist or a file is no book container.
  explicit LibraryAccess(const std::filesystem::path& folderOrContainer);
  ~LibraryAccess();
  LibraryAccess(const LibraryAccess&) = delete;
  LibraryAccess& operator=(const LibraryAccess&) = delete;

  std::optional<LibraryBook> bookByNumber(std::int32_t number);
  // id: code page 1251, at most 9 bytes.
  std::optional<LibraryBook> bookById(std::string_view id);

  BookText text(const LibraryBook& book);
  // The text length the stream announces in its first 4 bytes, when they are in the file.
  std::optional<std::uint32_t> textSize(const LibraryBook& book) const;
  // True when the container ends before the book's data does.
  bool dataCutOff(const LibraryBook& book) const;
  // Decodes the whole book, keeping nothing of the text.
  StreamCheck checkStream(const LibraryBook& book);
  // Pages of seven lines, as the reading screen pages through the book with its page-down key.
  PageCount pageCount(const LibraryBook& book);
  // Runs the reader from a fresh start: selects book `number` on the library screen, opens it
  // and pages down page - 1 times. The display then shows what the handheld shows.
  const sim::Display& showPage(std::int32_t number, std::int32_t page);

 private:
  LibraryBook committedBook(std::int32_t number) const;

  // The handheld's own folder, for its state file; declared first, so it outlives the handheld.
  std::unique_ptr<tools::ScratchFolder> scratch_;
  std::unique_ptr<sim::Device> device_;
};

}  // namespace vexo::cli
