#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/book_commands.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/code_pages.h"
#include "common/command_report.h"
#include "tools/book_addition.h"
#include "tools/book_choice.h"
#include "tools/book_metadata.h"

namespace vexo::cli {
namespace {

// What the command line asks for.
struct AddRequest {
  std::filesystem::path library;
  std::vector<std::filesystem::path> books;
  tools::AddSettings settings;
  bool quiet = false;
};

// "4194304", "4096K" or "4M".
std::optional<std::uint64_t> byteCountOf(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || value == 0) return std::nullopt;
  const std::string unit(end, text.data() + text.size());
  if (unit.empty()) return value;
  if (unit == "K" || unit == "k") return value << 10;
  if (unit == "M" || unit == "m") return value << 20;
  return std::nullopt;
}

// Fills the request from the arguments. Returns -1 when the books are to be added; otherwise the
// exit status, the error printed.
int parseAddRequest(Arguments arguments, const common::CommandReport& report, AddRequest& request) {
  OptionParser parser(
      "vexobook add DIR|CONTAINER BOOK... [--id ID] [--line1 T] ... [--line4 T] [--encoding E] "
      "[--reflow auto|on|off] [--replace] [-q]",
      "Adds books to a library folder (the reader's containers 1209.vbd to 121d.vbd, filled one\n"
      "after another to about 4 MiB each) or to one container file (a name ending in .vbd).\n"
      "A BOOK is plain text (UTF-8 with or without a byte order mark, UTF-16 with one, code page\n"
      "1251 or KOI8-R, told apart by themselves), an FB2 book (.fb2), an FB2 book in a zip\n"
      "archive (.fb2.zip), an EPUB book (.epub) or HTML (.html, .htm, .xhtml). The text is made\n"
      "for the reader: line ends become CR, hard-wrapped paragraphs are joined, spaces tidied,\n"
      "and characters its font lacks are spelled with ones it has (ё as е, quotes as \", dashes\n"
      "as -, ...); any others are listed and dropped. Notes follow the text under \"Примечания\".\n"
      "An FB2 or EPUB book's title and author fill the id and the four information lines; a text\n"
      "file's name does (\"Author - Title.txt\"). The options override them; they are given in\n"
      "UTF-8.\n"
      "Nothing is changed unless every book is added: a failed run leaves the library as it was.");
  const std::string* id = parser.value("--id", "ID", "the book's id, 1 to 9 bytes (one BOOK only)");
  const std::string* lines[4] = {
      parser.value("--line1", "T", "first information line (default: the title)"),
      parser.value("--line2", "T", "second information line (default: the rest of the title)"),
      parser.value("--line3", "T", "third information line (default: the author)"),
      parser.value("--line4", "T", "fourth information line (default: the series or the date)"),
  };
  const std::string* encoding = parser.value(
      "--encoding", "E",
      "plain text or HTML in utf-8, utf-16, cp1251 or koi8-r (default: declared or detected)");
  const std::string* reflow = parser.value(
      "--reflow", "MODE", "join hard-wrapped lines: auto (when detected, the default), on, off");
  const bool* replace = parser.flag("--replace", "replace a book that has the same id");
  const std::string* containerSize =
      parser.value("--container-size", "BYTES",
                   "fill containers to about BYTES (4M by default; K and M allowed)");
  const bool* quiet = parser.flag("-q", "print nothing but errors");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() < 2)
    return parser.usageError("expected DIR or CONTAINER and at least one BOOK");
  if (!id->empty() && paths->size() > 2)
    return parser.usageError("--id names one book; give one BOOK with it");

  tools::AddSettings& settings = request.settings;
  if (!encoding->empty()) {
    settings.text.encoding = tools::encodingNamed(*encoding);
    if (!settings.text.encoding) {
      return parser.usageError(
          "--encoding takes utf-8, utf-16, utf-16le, utf-16be, cp1251 or koi8-r, not '" +
          *encoding + "'");
    }
  }
  if (!reflow->empty()) {
    const std::optional<tools::ReflowMode> mode = tools::reflowModeNamed(*reflow);
    if (!mode) return parser.usageError("--reflow takes auto, on or off, not '" + *reflow + "'");
    settings.text.reflow = *mode;
  }
  if (!containerSize->empty()) {
    const std::optional<std::uint64_t> bytes = byteCountOf(*containerSize);
    if (!bytes)
      return parser.usageError("--container-size takes a byte count such as 4M, not '" +
                               *containerSize + "'");
    settings.containerTarget = *bytes;
  }
  settings.replace = *replace;
  request.quiet = *quiet;
  try {
    if (!id->empty()) settings.id = tools::storedIdOf(*id);
    for (std::size_t i = 0; i < 4; ++i) {
      if (lines[i]->empty()) continue;
      const std::string name = "line" + std::to_string(i + 1);
      settings.lines[i] = tools::infoLineOf(name, *lines[i]);
      if (const std::optional<std::string> cutOff = tools::infoLineCutOff(name, *settings.lines[i]);
          cutOff && !*quiet) {
        report.warn(*cutOff);
      }
    }
  } catch (const std::invalid_argument& error) {
    return report.fail(error.what());
  }
  request.library = (*paths)[0];
  request.books.assign(paths->begin() + 1, paths->end());
  return -1;
}

// What the book's import says on stderr: how it was read, and what it lost.
void tellImported(const std::string& subject, const tools::ImportedBook& book,
                  const common::CommandReport& report, Progress& progress, bool quiet) {
  std::string kept;
  if (book.notes > 0)
    kept = ", " + std::to_string(book.notes) + (book.notes == 1 ? " note" : " notes") + " kept";
  progress.note(subject + ": " + book.how + ", " + std::to_string(book.textSize) +
                " bytes of text" + kept);
  if (!book.unmapped.empty() && !quiet) {
    progress.clear();
    report.warn(subject + ": characters the reader cannot show were left out: " +
                tools::describeUnmapped(book.unmapped));
  }
  if (book.textSize == 0 && !quiet) report.warn(subject + ": holds no text the reader can show");
}

std::string describeLines(const std::array<std::string, 4>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += " / ";
    text += common::utf8FromCp1251(line);
  }
  return text;
}

void printAdded(const std::vector<tools::BookPlace>& places,
                const std::vector<tools::PlannedBook>& added) {
  for (std::size_t i = 0; i < places.size() && i < added.size(); ++i) {
    std::printf("added \"%s\" to %s as book %d: %s; %llu bytes of text, %u compressed\n",
                common::utf8FromCp1251(places[i].id).c_str(),
                places[i].container.filename().string().c_str(), places[i].number,
                describeLines(added[i].lines).c_str(),
                static_cast<unsigned long long>(added[i].textSize), added[i].streamSize);
  }
}

// Imports, plans and writes every book of the request; on failure says which file failed.
int addBooks(const AddRequest& request, const common::CommandReport& report) {
  std::string current = request.library.string();
  try {
    tools::BookAddition addition(request.library, request.settings);
    Progress progress(report.command(), request.quiet);
    std::vector<tools::PlannedBook> added;
    for (const std::filesystem::path& bookPath : request.books) {
      current = bookPath.string();
      const std::string subject = bookPath.filename().string();
      const auto onProgress = [&](std::string_view what, std::uint64_t done, std::uint64_t total) {
        progress.update(subject, what, done, total);
      };
      const tools::ImportedBook book = addition.import(bookPath, onProgress);
      tellImported(subject, book, report, progress, request.quiet);
      added.push_back(addition.plan(book, onProgress));
    }
    current = request.library.string();
    progress.update(current, "writing", 0, 0);
    const std::vector<tools::BookPlace> places = addition.commit();
    progress.clear();
    if (!request.quiet) printAdded(places, added);
  } catch (const std::exception& error) {
    const std::string message = error.what();
    const bool named = message.find(current) != std::string::npos;
    return report.fail((named ? "" : current + ": ") + message + "; nothing was added");
  }
  return common::kExitSuccess;
}

}  // namespace

int runAdd(Arguments arguments) {
  const common::CommandReport report("vexobook add");
  AddRequest request;
  if (const int status = parseAddRequest(arguments, report, request); status >= 0) return status;
  return addBooks(request, report);
}

}  // namespace vexo::cli
