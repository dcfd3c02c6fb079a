/*
 * Finds the single .fb2 entry of a zip archive and hands out its unpacked bytes. The constructor
 * does all the choosing and refusing: it scans every entry, checks the declared sizes and only
 * then opens the book, so read() can rely on an open entry. read() keeps a running total and holds
 * it against the declared size, since the data may yield more than the archive states.
 */
#include "tools/zip_book_source.h"

#include <zip.h>

#include <algorithm>
#include <fstream>

#include "tools/ascii_case.h"
#include "tools/import_error.h"
#include "tools/input_limits.h"

namespace vexo::tools {
namespace {

// Rounds down: 1572864 bytes is shown as 1 MiB.
std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The length test comes first because size() - 4 would wrap around for a shorter name, and substr
// would throw.
bool endsWithFb2(const std::string& name) {
  return name.size() >= 4 && asciiLowered(std::string_view(name).substr(name.size() - 4)) == ".fb2";
}

// Folders and the resource forks some archivers add are not books.
bool isBookEntry(const std::string& name) {
  return !name.empty() && name.back() != '/' && name.rfind("__MACOSX/", 0) != 0 &&
         endsWithFb2(name);
}

}  // namespace

ZipBookSource::ZipBookSource(const std::filesystem::path& archive)
    : archiveName_(archive.string()) {
  int code = 0;
  archive_.reset(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive_) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ImportError(archiveName_ + " is not a readable zip archive: " + reason);
  }
  const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  std::int64_t found = -1;
  int books = 0;
  zip_stat_t foundStat;
  zip_stat_init(&foundStat);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    // An entry whose name cannot be read is passed over and does not count as a book.
    if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME))
      continue;
    if (!isBookEntry(stat.name)) continue;
    ++books;
    found = i;
    foundStat = stat;
  }
  if (books == 0) fail("holds no .fb2 file; a .fb2.zip archive holds one FB2 book");
  if (books > 1)
    fail("holds " + std::to_string(books) +
         " .fb2 files; unpack the one you want and add it alone");
  entryName_ = foundStat.name;
  // libzip marks in valid which fields it filled in. Both sizes are needed by the limits below, so
  // an entry lacking either is refused.
  if (!(foundStat.valid & ZIP_STAT_SIZE) || !(foundStat.valid & ZIP_STAT_COMP_SIZE)) {
    fail("does not say how large " + entryName_ + " is");
  }
  declaredSize_ = foundStat.size;
  if (declaredSize_ > kMaxUnpackedSize) {
    fail("would unpack " + entryName_ + " to " + mebibytes(declaredSize_) + ", more than the " +
         mebibytes(kMaxUnpackedSize) +
         " a book may have; unpack it yourself if it really is a book");
  }
  // Small entries skip the ratio test. The divisor is at least 1, so a declared packed size of
  // zero does not divide by zero.
  if (declaredSize_ >= kRatioCheckedFrom &&
      declaredSize_ / std::max<std::uint64_t>(foundStat.comp_size, 1) > kMaxPackingRatio) {
    fail("packs " + entryName_ + " more than " + std::to_string(kMaxPackingRatio) +
         " to one, which no book does: it looks like a zip bomb");
  }
  entry_.reset(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(found), 0));
  if (!entry_) fail("cannot open " + entryName_ + ": " + zip_strerror(archive_.get()));
}

// Discarding closes the archive without writing anything back. entry_ is declared after archive_
// and is therefore destroyed first, while its archive is still open.
void ZipBookSource::ArchiveCloser::operator()(struct zip* archive) const { zip_discard(archive); }

void ZipBookSource::EntryCloser::operator()(struct zip_file* entry) const { zip_fclose(entry); }

void ZipBookSource::fail(const std::string& what) const {
  throw ImportError(archiveName_ + " " + what);
}

std::size_t ZipBookSource::read(std::span<std::uint8_t> buffer) {
  const zip_int64_t got = zip_fread(entry_.get(), buffer.data(), buffer.size());
  if (got < 0)
    fail("is damaged: cannot unpack " + entryName_ + ": " + zip_file_strerror(entry_.get()));
  unpacked_ += static_cast<std::uint64_t>(got);
  // Checked on every call, so an oversized entry is stopped within one buffer of the limit instead
  // of after unpacking in full.
  if (unpacked_ > declaredSize_ || unpacked_ > kMaxUnpackedSize) {
    fail("unpacks " + entryName_ + " to more than it declares: it looks like a zip bomb");
  }
  return static_cast<std::size_t>(got);
}

// A file that cannot be opened or is shorter than four bytes gives false, since gcount() then
// falls short of 4.
bool looksLikeZip(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4;
}

}  // namespace vexo::tools
