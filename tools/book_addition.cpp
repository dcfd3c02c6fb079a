#include "tools/book_addition.h"

#include "common/code_pages.h"
#include "tools/book_metadata.h"

namespace vexo::tools {

BookAddition::BookAddition(const std::filesystem::path& library, AddSettings settings)
    : settings_(std::move(settings)),
      library_(LibraryUpdate::of(library, settings_.containerTarget)),
      textFile_(scratch_.file("text")),
      streamsFile_(scratch_.file("streams")) {}

ImportedBook BookAddition::import(const std::filesystem::path& book,
                                  const ProgressCallback& progress) {
  return importBook(book, settings_.text, textFile_, progress);
}

std::string BookAddition::idFor(const ImportedBook& book,
                                const std::array<std::string, 4>& lines) const {
  const std::string slug = idSlugOf(book.title);
  const std::optional<BookPlace> namesake = library_.find(slug);
  if (namesake && !settings_.replace && library_.storedLines(slug) == lines) {
    throw LibraryError("this book is already in the library as book " +
                       std::to_string(namesake->number) + " (id " + common::utf8FromCp1251(slug) +
                       "); add --replace to replace it, or --id ID to add another copy");
  }
  if (settings_.replace && namesake) return slug;
  return uniqueId(
      slug, [this](const std::string& candidate) { return library_.find(candidate).has_value(); });
}

PlannedBook BookAddition::plan(const ImportedBook& book, const ProgressCallback& progress) {
  PreparedBook prepared;
  const std::array<std::string, 4> defaults = defaultLines(book);
  for (std::size_t k = 0; k < defaults.size(); ++k) {
    prepared.entry.lines[k] = settings_.lines[k].value_or(defaults[k]);
  }
  prepared.entry.id = settings_.id.empty() ? idFor(book, prepared.entry.lines) : settings_.id;
  const StoredStream stream = appendCompressedStream(textFile_, streamsFile_, progress);
  prepared.streamFile = streamsFile_;
  prepared.streamOffset = stream.offset;
  prepared.streamSize = stream.size;
  const PlannedBook added{prepared.entry.lines, book.textSize, stream.size};
  library_.add(std::move(prepared), settings_.replace);
  return added;
}

}  // namespace vexo::tools
