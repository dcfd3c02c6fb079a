// The rows of `vexobook list`, taken apart into their columns for the page, so that the page shows
// each book exactly as the command lists it: a book in parts is a row of its own (no number) over
// its parts' rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexo::serve {

struct BookRow {
  std::string number;  // empty for the row of a book in parts
  std::string container, id, compressed, text, pages, lines;
  bool part = false;  // a part of the book in parts above it
};

struct BookListing {
  std::vector<BookRow> rows;
  std::string summary;  // "2 books"
};

// Reads the command's output: a heading naming the columns, a line per row, a summary line.
// Columns are found where the heading's names begin; widths count UTF-8 characters.
BookListing bookListingOf(std::string_view listOutput);

}  // namespace vexo::serve
