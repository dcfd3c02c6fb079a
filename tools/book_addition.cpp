#include "tools/book_addition.h"

#include <fstream>

#include "common/code_pages.h"
#include "tools/book_metadata.h"
#include "tools/library_books.h"

namespace vexo::tools {

BookAddition::BookAddition(const std::filesystem::path& library, AddSettings settings,
                           StoredTextReader readStored)
    : settings_(std::move(settings)),
      readStored_(std::move(readStored)),
      library_(LibraryUpdate::of(library, settings_.containerTarget)),
      textFile_(scratch_.file("text")),
      streamsFile_(scratch_.file("streams")) {
  if (!std::filesystem::exists(library)) return;
  const LibraryBooks stored(library);
  for (const LibraryBook& book : stored.books()) {
    const std::optional<std::uint32_t> size = announcedTextSize(book);
    if (!size || book.dataCutOff) continue;
    known_.push_back(
        {*size, book.container, book.dataOffset,
         "book " + std::to_string(book.number) + " (id " + common::utf8FromCp1251(book.id) + ")"});
  }
}

ImportedBook BookAddition::import(const std::filesystem::path& book,
                                  const ProgressCallback& progress) {
  return importBook(book, settings_.text, textFile_, progress);
}

bool BookAddition::sameTextAsImported(const KnownText& known) const {
  std::ifstream text(textFile_, std::ios::binary);
  std::string piece;
  bool same = true;
  std::uint64_t compared = 0;
  readStored_(known.file, known.offset, [&](std::string_view decoded) {
    if (!same) return;
    piece.resize(decoded.size());
    text.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    same = static_cast<std::size_t>(text.gcount()) == decoded.size() && piece == decoded;
    compared += decoded.size();
  });
  return same && compared == known.size;
}

std::optional<std::string> BookAddition::duplicateOf(const ImportedBook& book) const {
  if (settings_.replace || !settings_.id.empty()) return std::nullopt;
  for (const KnownText& known : known_) {
    if (known.size == book.textSize && sameTextAsImported(known)) return known.name;
  }
  return std::nullopt;
}

std::string BookAddition::idFor(const ImportedBook& book) const {
  const std::string slug = idSlugOf(book.title);
  if (settings_.replace && library_.find(slug)) return slug;
  return uniqueId(
      slug, [this](const std::string& candidate) { return library_.find(candidate).has_value(); });
}

PlannedBook BookAddition::plan(const ImportedBook& book, const std::string& name,
                               const ProgressCallback& progress) {
  PreparedBook prepared;
  const std::array<std::string, 4> defaults = defaultLines(book);
  for (std::size_t k = 0; k < defaults.size(); ++k) {
    prepared.entry.lines[k] = settings_.lines[k].value_or(defaults[k]);
  }
  prepared.entry.id = settings_.id.empty() ? idFor(book) : settings_.id;
  const StoredStream stream = appendCompressedStream(textFile_, streamsFile_, progress);
  prepared.streamFile = streamsFile_;
  prepared.streamOffset = stream.offset;
  prepared.streamSize = stream.size;
  const PlannedBook added{prepared.entry.lines, book.textSize, stream.size};
  library_.add(std::move(prepared), settings_.replace);
  known_.push_back({book.textSize, streamsFile_, stream.offset, name});
  return added;
}

}  // namespace vexo::tools
