/*
 * Runs the list command: prints a table of a library's books with their sizes, page counts and
 * information lines. Rows are first gathered as text, since the column widths depend on all of
 * them, and printed only when the whole library has been read. A failure on the way therefore
 * prints no part of the table. A split book gets a head row whose totals are filled in after its
 * parts have been measured.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/command_report.h"
#include "common/cp1251.h"
#include "sim/handheld/handheld_books.h"
#include "tools/book_import.h"
#include "tools/files/book_files.h"
#include "tools/library/book_parts.h"
#include "tools/library/library_books.h"

namespace vexo::cli {
namespace {

// One table line, each cell already in its printed form and in UTF-8; the heading is a Row too.
struct Row {
  std::string number, container, id, compressed, text, pages, lines;
};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives characters: three
// Cyrillic letters take six bytes but count as 3. Plain size() would push the columns out of line.
std::size_t displayWidth(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The min keeps the unsigned subtraction from wrapping when the text is wider than the column;
// such text comes back unpadded. With width 5, "12" gets three spaces, in front if right is set.
std::string padded(const std::string& text, std::size_t width, bool right) {
  const std::string fill(width - std::min(width, displayWidth(text)), ' ');
  return right ? fill + text : text + fill;
}

// A folder of books that has not been made a library yet: the first book file in it, sorted.
std::optional<std::string> bookFileIn(const std::filesystem::path& folder,
                                      const tools::LibraryBooks& library) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  // One container entry in any state but Missing, even one that is not a file, rules the hint out.
  for (const tools::LibraryContainer& container : library.containers())
    if (container.index.state != tools::ContainerState::Missing) return std::nullopt;
  std::optional<std::string> first;
  // If the folder cannot be opened, the iterator starts at its end and the result is empty.
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error) ||
        !tools::isBookFileName(entry.path(), tools::bookFileEndings()))
      continue;
    const std::string name = entry.path().filename().string();
    // Directory order is unspecified, so the smallest name is kept and the warning names the same
    // file on each run.
    if (!first || name < *first) first = name;
  }
  return first;
}

}  // namespace

int runList(Arguments arguments) {
  const common::CommandReport report("vexobook list");
  OptionParser parser(
      report, "vexobook list DIR|CONTAINER [-q]",
      "Lists the books of a library folder (its containers 1209.vbd to 121d.vbd) or\n"
      "of one container file, numbered as the reader's library scan numbers them. For\n"
      "each book: its number, container file, id, compressed size and text size in\n"
      "bytes, its length in pages of seven lines (counted by the reader's own page\n"
      "window, as its page-down key goes), and its four information lines. A book stored\n"
      "as parts has a row of its own, with its id and totals, over its parts' rows.");
  const bool* quiet = parser.flag("-q", "no progress on stderr");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");

  // The heading is row 0, so it takes part in the column widths and has to be subtracted when rows
  // are counted at the end.
  std::vector<Row> rows = {{"No.", "Container", "Id", "Compressed", "Text", "Pages", "Lines"}};
  std::size_t bookCount = 0;
  std::size_t splitBooks = 0;
  try {
    const tools::LibraryBooks library{std::filesystem::path((*paths)[0])};
    if (const std::optional<std::string> book = bookFileIn((*paths)[0], library)) {
      report.warn((*paths)[0] +
                  " holds no containers (1209.vbd to 121d.vbd), only book files such as " + *book +
                  "; 'vexobook add DIR " + (*paths)[0] +
                  "' makes containers of them in the folder DIR");
    }
    for (const tools::LibraryContainer& container : library.containers()) {
      if (container.index.state == tools::ContainerState::NotAFile) {
        report.warn(container.file.path.string() + " is " + container.index.notAFile +
                    ", not a container file: skipped");
      }
    }
    sim::HandheldBooks handheld;
    Progress progress(report.command(), *quiet);
    const std::vector<tools::LibraryBook>& books = library.books();
    for (const tools::ShelvedBook& shelved : tools::shelvedBooks(books)) {
      // A split book: a row of its own over its parts', which are indented under it.
      std::size_t headRow = 0;
      std::uint64_t compressed = 0, text = 0, pageTotal = 0;
      bool known = true;
      if (shelved.split) {
        // An index, not a reference, because adding the parts' rows can move the vector's storage.
        headRow = rows.size();
        rows.push_back({"", "", common::utf8FromCp1251(shelved.split->base), "", "", "", ""});
      }
      for (std::size_t k = 0; k < shelved.count; ++k) {
        const tools::LibraryBook& book = books[shelved.first + k];
        progress.update("book " + std::to_string(book.number), "counting pages", 0, 0);
        const std::optional<std::uint32_t> textSize = tools::announcedTextSize(book);
        const sim::PageCount pages = textSize ? handheld.pageCount(book.container, book.dataOffset)
                                              : sim::PageCount{0, false};
        Row row{std::to_string(book.number),
                book.container.filename().string(),
                (shelved.split ? "  " : "") + common::utf8FromCp1251(book.id),
                std::to_string(book.dataSize),
                textSize ? std::to_string(*textSize) : "?",
                textSize ? std::to_string(pages.pages) : "?",
                ""};
        for (std::size_t i = 0; i < book.lines.size(); ++i) {
          row.lines += (i == 0 ? "" : " | ") + common::utf8FromCp1251(book.lines[i]);
        }
        // At most one note is added, and the first that applies wins: data cut off by the end of
        // the file is reported as that, not as a damaged stream.
        if (book.dataCutOff) {
          row.lines += "  (data cut off by the end of the file)";
        } else if (!pages.complete) {
          row.lines += "  (damaged stream: see vexobook verify)";
        } else if (shelved.strayPart) {
          row.lines += "  (a part whose other parts are missing: see vexobook verify)";
        }
        compressed += book.dataSize;
        text += textSize.value_or(0);
        pageTotal += static_cast<std::uint64_t>(pages.pages);
        // One part of unknown size makes the whole unknown. If the parts give 1000 and nothing,
        // text holds 1000 but the head row shows "?" for both text and pages. The compressed total
        // is still shown, since each entry has a data size.
        known = known && textSize.has_value();
        rows.push_back(std::move(row));
      }
      if (shelved.split) {
        // The reference is good here because no row is added while it is in use.
        Row& head = rows[headRow];
        head.compressed = std::to_string(compressed);
        head.text = known ? std::to_string(text) : "?";
        head.pages = known ? std::to_string(pageTotal) : "?";
        head.lines = "one book in " + std::to_string(shelved.count) + " parts:";
        ++splitBooks;
      }
      // Counts a split book once, however many parts it has.
      ++bookCount;
    }
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }

  // Six widths for seven cells: the information lines come last and need no padding.
  std::size_t widths[6] = {};
  for (const Row& row : rows) {
    const std::string* cells[] = {&row.number,     &row.container, &row.id,
                                  &row.compressed, &row.text,      &row.pages};
    for (std::size_t i = 0; i < 6; ++i) widths[i] = std::max(widths[i], displayWidth(*cells[i]));
  }
  for (const Row& row : rows) {
    const std::string line =
        padded(row.number, widths[0], true) + "  " + padded(row.container, widths[1], false) +
        "  " + padded(row.id, widths[2], false) + "  " + padded(row.compressed, widths[3], true) +
        "  " + padded(row.text, widths[4], true) + "  " + padded(row.pages, widths[5], true) +
        "  " + row.lines;
    // Cuts the spaces left at the end when a row has no information lines. For a line of spaces
    // only, npos + 1 wraps to 0 and the result is empty.
    std::printf("%s\n", line.substr(0, line.find_last_not_of(' ') + 1).c_str());
  }
  if (splitBooks == 0) {
    std::printf("%zu book%s\n", bookCount, bookCount == 1 ? "" : "s");
  } else {
    // Entries are the rows less the heading and the head rows. Two plain books and one split in
    // three parts make 7 rows, so this prints 3 books, 1 of them stored as parts, and 7 - 1 - 1 =
    // 5 entries.
    std::printf("%zu book%s, %zu of them stored as parts (%zu entries in the reader's library)\n",
                bookCount, bookCount == 1 ? "" : "s", splitBooks, rows.size() - 1 - splitBooks);
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
