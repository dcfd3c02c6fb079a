#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/book_commands.h"
#include "cli/library_access.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/code_pages.h"
#include "common/utf8.h"
#include "storage/book_container.h"
#include "tools/book_import.h"
#include "tools/book_metadata.h"
#include "tools/library_update.h"
#include "tools/scratch_folder.h"

namespace vexo::cli {
namespace {

// Whether the library already holds a book with this id and these information lines: the same
// book added again, which is refused rather than stored twice under a second id.
bool sameBookStored(const std::filesystem::path& libraryPath, const std::string& id,
                    const std::array<std::string, 4>& lines) {
  if (!std::filesystem::exists(libraryPath)) return false;
  LibraryAccess access(libraryPath);
  const std::optional<LibraryBook> stored = access.bookById(id);
  return stored && stored->lines == lines;
}

constexpr const char* kCommand = "vexobook add";

int fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kCommand, message.c_str());
  return 1;
}

void warn(const std::string& message) {
  std::fprintf(stderr, "%s: warning: %s\n", kCommand, message.c_str());
}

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

// An information line given in UTF-8, as the device shows it; nullopt, with the reason
// printed, when it cannot be shown or does not fit.
std::optional<std::string> deviceLine(const std::string& name, const std::string& utf8,
                                      bool quiet) {
  const std::optional<std::u32string> characters = common::decodeUtf8(utf8);
  if (!characters) {
    fail(name + " is not valid UTF-8");
    return std::nullopt;
  }
  tools::DeviceLine line = tools::deviceLineOf(*characters);
  if (!line.unmapped.empty()) {
    fail(name +
         " holds characters the reader cannot show: " + tools::describeUnmapped(line.unmapped));
    return std::nullopt;
  }
  if (line.bytes.size() >= static_cast<std::size_t>(kBookLineSize)) {
    fail(name + " is " + std::to_string(line.bytes.size()) +
         " bytes long in code page 1251; at most " + std::to_string(kBookLineSize - 1) +
         " bytes fit");
    return std::nullopt;
  }
  if (!quiet && tools::deviceTextWidth(line.bytes) > tools::kInfoLineWidth) {
    warn(name + " is " + std::to_string(tools::deviceTextWidth(line.bytes)) +
         " pixels wide; the library screen shows " + std::to_string(tools::kInfoLineWidth) +
         ", so its end will be cut off");
  }
  return std::move(line.bytes);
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

}  // namespace

int runAdd(Arguments arguments) {
  OptionParser parser(
      "vexobook add DIR|CONTAINER BOOK... [--id ID] [--line1 T] ... [--line4 T] [--encoding E] "
      "[--reflow auto|on|off] [--replace] [-q]",
      "Adds books to a library folder (the reader's containers 1209.vbd to 121d.vbd, filled one\n"
      "after another to about 4 MiB each) or to one container file (a name ending in .vbd).\n"
      "A BOOK is plain text (UTF-8 with or without a byte order mark, UTF-16 with one, code page\n"
      "1251 or KOI8-R, told apart by themselves), an FB2 book (.fb2) or an FB2 book in a zip\n"
      "archive (.fb2.zip). The text is made for the reader: line ends become CR, hard-wrapped\n"
      "paragraphs are joined, spaces tidied, and characters its font lacks are spelled with ones\n"
      "it has (ё as е, quotes as \", dashes as -, ...); any others are listed and dropped.\n"
      "An FB2 book's title and author fill the id and the four information lines; a text file's\n"
      "name does (\"Author - Title.txt\"). The options override them; they are given in UTF-8.\n"
      "Nothing is changed unless every book is added: a failed run leaves the library as it was.");
  const std::string* id = parser.value("--id", "ID", "the book's id, 1 to 9 bytes (one BOOK only)");
  const std::string* lines[4] = {
      parser.value("--line1", "T", "first information line (default: the title)"),
      parser.value("--line2", "T", "second information line (default: the rest of the title)"),
      parser.value("--line3", "T", "third information line (default: the author)"),
      parser.value("--line4", "T", "fourth information line (default: the series or the date)"),
  };
  const std::string* encoding = parser.value(
      "--encoding", "E", "plain text in utf-8, utf-16, cp1251 or koi8-r (default: detected)");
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

  tools::PlainTextOptions textOptions;
  if (!encoding->empty()) {
    textOptions.encoding = tools::encodingNamed(*encoding);
    if (!textOptions.encoding) {
      return parser.usageError(
          "--encoding takes utf-8, utf-16, utf-16le, utf-16be, cp1251 or koi8-r, not '" +
          *encoding + "'");
    }
  }
  if (!reflow->empty()) {
    const std::optional<tools::ReflowMode> mode = tools::reflowModeNamed(*reflow);
    if (!mode) return parser.usageError("--reflow takes auto, on or off, not '" + *reflow + "'");
    textOptions.reflow = *mode;
  }
  std::uint64_t target = tools::kDefaultContainerTarget;
  if (!containerSize->empty()) {
    const std::optional<std::uint64_t> bytes = byteCountOf(*containerSize);
    if (!bytes)
      return parser.usageError("--container-size takes a byte count such as 4M, not '" +
                               *containerSize + "'");
    target = *bytes;
  }

  std::string idBytes;
  if (!id->empty()) {
    const std::optional<std::string> bytes = common::encodeCp1251(*id);
    if (!bytes) return fail("id must be valid UTF-8 of characters in code page 1251");
    if (bytes->size() >= static_cast<std::size_t>(kBookIdSize)) {
      return fail("id is " + std::to_string(bytes->size()) +
                  " bytes long in code page 1251; at most " + std::to_string(kBookIdSize - 1) +
                  " bytes fit");
    }
    idBytes = *bytes;
  }
  std::optional<std::string> lineOverrides[4];
  for (std::size_t i = 0; i < 4; ++i) {
    if (lines[i]->empty()) continue;
    lineOverrides[i] = deviceLine("line" + std::to_string(i + 1), *lines[i], *quiet);
    if (!lineOverrides[i]) return 1;
  }

  const std::filesystem::path libraryPath = (*paths)[0];
  std::string current = libraryPath.string();
  try {
    tools::LibraryUpdate library = tools::LibraryUpdate::of(libraryPath, target);
    tools::ScratchFolder scratch;
    const std::filesystem::path textFile = scratch.file("text");
    const std::filesystem::path streamsFile = scratch.file("streams");
    Progress progress(kCommand, *quiet);
    struct Added {
      std::array<std::string, 4> lines;
      std::uint64_t textSize;
      std::uint32_t streamSize;
    };
    std::vector<Added> added;
    for (std::size_t i = 1; i < paths->size(); ++i) {
      const std::filesystem::path bookPath = (*paths)[i];
      current = bookPath.string();
      const std::string subject = bookPath.filename().string();
      const auto report = [&](std::string_view what, std::uint64_t done, std::uint64_t total) {
        progress.update(subject, what, done, total);
      };
      const tools::ImportedBook book = tools::importBook(bookPath, textOptions, textFile, report);
      progress.note(subject + ": " + book.how + ", " + std::to_string(book.textSize) +
                    " bytes of text");
      if (!book.unmapped.empty() && !*quiet) {
        progress.clear();
        warn(subject + ": characters the reader cannot show were left out: " +
             tools::describeUnmapped(book.unmapped));
      }
      if (book.textSize == 0 && !*quiet) warn(subject + ": holds no text the reader can show");

      tools::PreparedBook prepared;
      std::array<std::string, 4> defaults = tools::defaultLines(book);
      for (std::size_t k = 0; k < 4; ++k)
        prepared.entry.lines[k] = lineOverrides[k] ? *lineOverrides[k] : defaults[k];
      if (!idBytes.empty()) {
        prepared.entry.id = idBytes;
      } else {
        const std::string slug = tools::idSlugOf(book.title);
        const std::optional<tools::BookPlace> namesake = library.find(slug);
        if (namesake && !*replace && sameBookStored(libraryPath, slug, prepared.entry.lines)) {
          throw std::runtime_error(
              "this book is already in the library as book " + std::to_string(namesake->number) +
              " (id " + common::utf8FromCp1251(slug) +
              "); add --replace to replace it, or --id ID to add another copy");
        }
        prepared.entry.id =
            *replace && namesake ? slug : tools::uniqueId(slug, [&](const std::string& candidate) {
              return library.find(candidate).has_value();
            });
      }
      const tools::StoredStream stream =
          tools::appendCompressedStream(textFile, streamsFile, report);
      prepared.streamFile = streamsFile;
      prepared.streamOffset = stream.offset;
      prepared.streamSize = stream.size;
      added.push_back({prepared.entry.lines, book.textSize, stream.size});
      library.add(std::move(prepared), *replace);
    }
    current = libraryPath.string();
    progress.update(current, "writing", 0, 0);
    const std::vector<tools::BookPlace> places = library.commit();
    progress.clear();
    if (!*quiet) {
      for (std::size_t i = 0; i < places.size() && i < added.size(); ++i) {
        std::printf("added \"%s\" to %s as book %d: %s; %llu bytes of text, %u compressed\n",
                    common::utf8FromCp1251(places[i].id).c_str(),
                    places[i].container.filename().string().c_str(), places[i].number,
                    describeLines(added[i].lines).c_str(),
                    static_cast<unsigned long long>(added[i].textSize), added[i].streamSize);
      }
    }
  } catch (const std::exception& error) {
    const std::string message = error.what();
    const bool named = message.find(current) != std::string::npos;
    return fail((named ? "" : current + ": ") + message + "; nothing was added");
  }
  return 0;
}

}  // namespace vexo::cli
