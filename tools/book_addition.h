// Adding books to a library, one after another: each is turned into the device's text, given its
// id and four information lines, compressed and planned into the library. Nothing is written
// before the commit, so a failure on any book leaves the library as it was.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "tools/book_import.h"
#include "tools/library_update.h"

namespace vexo::tools {

struct AddSettings {
  PlainTextOptions text;
  std::uint64_t containerTarget = kDefaultContainerTarget;
  std::string id;  // code page 1251; empty to make it from the book's title
  // Device text; each line not given is made from what the book says of itself.
  std::array<std::optional<std::string>, 4> lines;
  bool replace = false;  // a book with the same id is replaced where it stands
};

struct PlannedBook {
  std::array<std::string, 4> lines;
  std::uint64_t textSize;
  std::uint32_t streamSize;
};

class BookAddition {
 public:
  // A library folder or container file, as LibraryUpdate::of takes it; throws LibraryError as it
  // does.
  BookAddition(const std::filesystem::path& library, AddSettings settings);

  // Turns a book into the device's text, kept in the scratch folder until planned. Throws
  // ImportError for bad input.
  ImportedBook import(const std::filesystem::path& book, const ProgressCallback& progress);
  // Gives the book imported last its header and compressed stream, and plans it. Throws
  // LibraryError when the library already holds this book (the same id and lines) and no id or
  // replacement was asked for, when a given id is taken, or when no container has room.
  PlannedBook plan(const ImportedBook& book, const ProgressCallback& progress);
  // Writes every planned book; returns their places, in the order they were planned.
  std::vector<BookPlace> commit() { return library_.commit(); }

 private:
  // The id made from the title: free, or with a number in its last places.
  std::string idFor(const ImportedBook& book, const std::array<std::string, 4>& lines) const;

  AddSettings settings_;
  LibraryUpdate library_;
  common::ScratchFolder scratch_;
  std::filesystem::path textFile_;
  std::filesystem::path streamsFile_;
};

}  // namespace vexo::tools
