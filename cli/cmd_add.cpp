#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/book_commands.h"
#include "cli/options.h"
#include "tools/container_writer.h"
#include "tools/cp1251.h"

namespace vexo::cli {
namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "vexobook add: %s\n", message.c_str());
  return 1;
}

// An information line as the device shows it; nullopt, with the reason printed, when it cannot.
std::optional<std::string> deviceLine(const std::string& name, const std::string& utf8) {
  const std::optional<std::u32string> characters = tools::decodeUtf8(utf8);
  if (!characters) {
    fail(name + " is not valid UTF-8");
    return std::nullopt;
  }
  tools::DeviceText text = tools::deviceTextOf(*characters);
  if (!text.unmapped.empty()) {
    fail(name + " holds characters the reader cannot show: " + tools::describeUnmapped(text.unmapped));
    return std::nullopt;
  }
  return std::move(text.bytes);
}

}  // namespace

int runAdd(Arguments arguments) {
  OptionParser parser(
      "vexobook add CONTAINER BOOK --id ID [--line1 T] [--line2 T] [--line3 T] [--line4 T] [-q]",
      "Adds the text file BOOK to the book container CONTAINER, creating the container when it\n"
      "does not exist. BOOK is read as UTF-8 when it is valid UTF-8, else as code page 1251;\n"
      "line ends become CR, Ё and ё become Е and е, and characters the reader's font lacks\n"
      "become '?' (they are listed). The text is stored compressed with LZHUF.\n"
      "The id (1 to 9 bytes in code page 1251) is how the reader remembers the book; the four\n"
      "lines (up to 19 bytes each) are shown in its library. Both are given in UTF-8.\n"
      "The container is replaced in one step: a failed run leaves it as it was.\n"
      "The reader looks for containers named 1209.vbd to 121d.vbd in its library folder.");
  const std::string* id = parser.value("--id", "ID", "the book's id, 1 to 9 bytes (required)");
  const std::string* lines[4] = {
      parser.value("--line1", "T", "first information line, e.g. the author"),
      parser.value("--line2", "T", "second information line, e.g. the title"),
      parser.value("--line3", "T", "third information line"),
      parser.value("--line4", "T", "fourth information line"),
  };
  const bool* quiet = parser.flag("-q", "print nothing but warnings and errors");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 2) return parser.usageError("expected CONTAINER and BOOK");
  if (id->empty()) return parser.usageError("--id is required");
  const std::filesystem::path container = (*paths)[0];
  const std::filesystem::path bookPath = (*paths)[1];

  tools::BookEntry entry;
  const std::optional<std::string> idBytes = tools::encodeCp1251(*id);
  if (!idBytes) return fail("id must be valid UTF-8 of characters in code page 1251");
  entry.id = *idBytes;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<std::string> line = deviceLine("line" + std::to_string(i + 1), *lines[i]);
    if (!line) return 1;
    entry.lines[i] = *line;
  }
  try {
    tools::checkBookEntry(entry);
  } catch (const tools::ContainerError& error) {
    return fail(error.what());
  }

  std::error_code fileError;
  if (!std::filesystem::is_regular_file(bookPath, fileError)) {
    return fail("cannot read " + bookPath.string() + ": " +
                (fileError ? fileError.message() : std::string("not a regular file")));
  }
  std::string fileBytes(std::filesystem::file_size(bookPath, fileError), '\0');
  std::ifstream in(bookPath, std::ios::binary);
  if (fileError || !in || !in.read(fileBytes.data(), static_cast<std::streamsize>(fileBytes.size()))) {
    return fail("cannot read " + bookPath.string());
  }
  const tools::DeviceText text = tools::importText(fileBytes);
  if (!text.unmapped.empty()) {
    std::fprintf(stderr, "vexobook add: warning: characters the reader cannot show became '?': %s\n",
                 tools::describeUnmapped(text.unmapped).c_str());
  }

  try {
    const std::vector<std::uint8_t> bytes(text.bytes.begin(), text.bytes.end());
    const tools::AddedBook added = tools::addBook(container, entry, bytes);
    if (!*quiet) {
      std::printf("added \"%s\" to %s: %u bytes of text, %u compressed\n", id->c_str(),
                  container.string().c_str(), added.textSize, added.dataSize);
    }
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  return 0;
}

}  // namespace vexo::cli
