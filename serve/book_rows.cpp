#include "serve/book_rows.h"

namespace vexo::serve {
namespace {

// The characters of a UTF-8 line, each as its bytes.
std::vector<std::string_view> charactersOf(std::string_view line) {
  std::vector<std::string_view> characters;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= line.size(); ++i) {
    if (i == line.size() || (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
      characters.push_back(line.substr(start, i - start));
      start = i;
    }
  }
  return characters;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

BookListing bookListingOf(std::string_view listOutput) {
  BookListing listing;
  const std::vector<std::string_view> lines = linesOf(listOutput);
  if (lines.size() < 2) return listing;
  // The heading is ASCII, so its bytes are characters. The left-aligned columns (container, id,
  // the lines) begin where their names do; the right-aligned ones (number, sizes, pages) end where
  // their names end, and their cells hold no spaces.
  const std::string_view heading = lines.front();
  const std::size_t container = heading.find("Container");
  const std::size_t id = heading.find("Id", container);
  const std::size_t compressedEnd = heading.find("Compressed", id) + 10;
  const std::size_t textEnd = heading.find("Text", compressedEnd) + 4;
  const std::size_t pagesEnd = heading.find("Pages", textEnd) + 5;
  const std::size_t linesStart = heading.find("Lines", pagesEnd);
  if (container == std::string_view::npos || linesStart == std::string_view::npos) return listing;
  listing.summary = std::string(lines.back());
  for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
    const std::vector<std::string_view> characters = charactersOf(lines[k]);
    const auto cell = [&](std::size_t from, std::size_t to) {
      std::string text;
      for (std::size_t c = from; c < to && c < characters.size(); ++c) text += characters[c];
      return text;
    };
    // A right-aligned cell: the word that ends at `end`.
    const auto wordEndingAt = [&](std::size_t end) {
      std::size_t from = end;
      while (from > 0 && from <= characters.size() && characters[from - 1] != " ") --from;
      return from;
    };
    const std::size_t compressedStart = wordEndingAt(compressedEnd);
    BookRow row;
    row.number = trimmed(cell(0, container));
    row.container = trimmed(cell(container, id));
    const std::string idCell = cell(id, compressedStart);
    row.part = idCell.starts_with("  ");
    row.id = trimmed(idCell);
    row.compressed = cell(compressedStart, compressedEnd);
    row.text = trimmed(cell(compressedEnd, textEnd));
    row.pages = trimmed(cell(textEnd, pagesEnd));
    row.lines = cell(linesStart, characters.size());
    listing.rows.push_back(std::move(row));
  }
  return listing;
}

}  // namespace vexo::serve
