/*
 * Picks the one FB2 entry out of a zip archive on construction and opens it, so that later reads
 * draw on that entry alone.
 */
#include "tools/readers/fb2/zip_book_source.h"

#include "common/ascii_case.h"

namespace vexo::tools {
namespace {

// The length test must come first: on a shorter name size() - 4 would wrap round and substr would
// throw.
bool endsWithFb2(const std::string& name) {
  return name.size() >= 4 &&
         common::asciiLowered(std::string_view(name).substr(name.size() - 4)) == ".fb2";
}

// Folders and the resource forks some archivers add are not books.
bool isBookEntry(const std::string& name) {
  return !name.empty() && name.back() != '/' && name.rfind("__MACOSX/", 0) != 0 &&
         endsWithFb2(name);
}

}  // namespace

ZipBookSource::ZipBookSource(const std::filesystem::path& archive) : archive_(archive) {
  const ZipEntry* found = nullptr;
  int books = 0;
  for (const ZipEntry& entry : archive_.entries()) {
    if (!isBookEntry(entry.name)) continue;
    ++books;
    found = &entry;
  }
  if (books == 0) archive_.fail("holds no .fb2 file; a .fb2.zip archive holds one FB2 book");
  if (books > 1)
    archive_.fail("holds " + std::to_string(books) +
                  " .fb2 files; unpack the one you want and add it alone");
  // Here books is exactly 1, since fail() throws for any other count, so found is not null.
  entryName_ = found->name;
  declaredSize_ = found->size;
  entry_ = archive_.open(*found);
}

}  // namespace vexo::tools
