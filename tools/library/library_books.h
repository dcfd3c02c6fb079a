// The books of a library folder (its containers 1209.vbd to 121d.vbd), or of a single container
// file, as the reader's library scan finds them: numbered from 1 in ascending container id and
// record order, a single container standing alone as the first. Read once, header by header,
// without loading any book's data; the commands that list, verify, extract and preview books, and
// those that change the library, all see a library through this reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/library_files.h"
#include "tools/library/book_choice.h"
#include "tools/library/container_index.h"

namespace vexo::tools {

// The 21 container files of a library folder, present or not, in the scan's order.
std::vector<common::NumberedFile> containerFilesOf(const std::filesystem::path& folder);

struct LibraryContainer {
  common::NumberedFile file;
  ContainerIndex index;
};

struct LibraryBook {
  std::int32_t number;             // in the scan's order across the library, from 1
  std::int32_t numberInContainer;  // in record order within its container, from 1
  std::int32_t fileId;             // of its container
  std::filesystem::path container;
  std::string id;                    // code page 1251
  std::array<std::string, 4> lines;  // code page 1251
  std::uint64_t dataOffset;          // where its LZHUF stream begins in the container
  std::uint32_t dataSize;
  bool dataCutOff;  // the container ends before the book's data does
};

// The books of the containers, numbered as the scan numbers them.
std::vector<LibraryBook> numberBooks(const std::vector<LibraryContainer>& containers);

class LibraryBooks {
 public:
  // Throws std::runtime_error when the path does not exist, a file is no book container, or a
  // container cannot be read.
  explicit LibraryBooks(const std::filesystem::path& folderOrContainer);
  // The books of containers read already, given in the scan's order.
  explicit LibraryBooks(std::vector<LibraryContainer> containers);

  const std::vector<LibraryContainer>& containers() const { return containers_; }
  std::vector<common::NumberedFile> containerFiles() const;
  const std::vector<LibraryBook>& books() const { return books_; }
  std::optional<LibraryBook> byNumber(std::int32_t number) const;
  // The lowest-numbered book with this id (code page 1251), as the scan finds a book by its id.
  std::optional<LibraryBook> byId(std::string_view id) const;
  std::optional<LibraryBook> chosen(const BookChoice& choice) const;

 private:
  std::vector<LibraryContainer> containers_;
  std::vector<LibraryBook> books_;
};

// The text length a book's stream announces in its first 4 bytes, when they are in the file.
// Throws std::runtime_error when the file cannot be read.
std::optional<std::uint32_t> announcedTextSize(const LibraryBook& book);

}  // namespace vexo::tools
