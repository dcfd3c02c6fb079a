/*
 * Lists a zip archive's entries once, at construction, and unpacks them on demand as streams of
 * bytes. open() judges an entry by its declared sizes, then returns a ZipEntrySource that counts
 * what really comes out; read() gathers such a stream into a string. Sources use the archive's
 * handle and its fail(), so the ZipArchive must outlive them. Failures are thrown as ImportError,
 * with the archive's name first.
 */
#include "tools/files/zip_archive.h"

#include <zip.h>

#include <algorithm>

#include "common/ascii_case.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"

namespace vexo::tools {
namespace {

class ZipEntrySource final : public ByteSource {
 public:
  // Takes ownership of `file`, which the destructor closes; a copy would close it twice, hence the
  // deleted copying. The entry is copied, the archive only referenced.
  ZipEntrySource(const ZipArchive& archive, const ZipEntry& entry, zip_file_t* file)
      : archive_(archive), entry_(entry), file_(file) {}
  ~ZipEntrySource() override { zip_fclose(file_); }
  ZipEntrySource(const ZipEntrySource&) = delete;
  ZipEntrySource& operator=(const ZipEntrySource&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer) override {
    const zip_int64_t got = zip_fread(file_, buffer.data(), buffer.size());
    if (got < 0) {
      archive_.fail("is damaged: cannot unpack " + entry_.name + ": " + zip_file_strerror(file_));
    }
    unpacked_ += static_cast<std::uint64_t>(got);
    // Checked before the piece is handed over, so the caller never gets bytes past the declared
    // size; reaching it exactly is fine.
    if (unpacked_ > entry_.size || unpacked_ > kMaxUnpackedSize) {
      archive_.fail("unpacks " + entry_.name +
                    " to more than it declares: it looks like a zip bomb");
    }
    return static_cast<std::size_t>(got);
  }

 private:
  const ZipArchive& archive_;
  ZipEntry entry_;
  zip_file_t* file_;
  std::uint64_t unpacked_ = 0;
};

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& path) : name_(path.string()) {
  int code = 0;
  // ZIP_CHECKCONS asks libzip for stricter consistency checks and makes the open fail when they
  // do.
  archive_.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive_) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into a string because zip_error_fini frees the text.
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ImportError(name_ + " is not a readable zip archive: " + reason);
  }
  const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    const auto index = static_cast<zip_uint64_t>(i);
    // Entries can be skipped here and below, so a position in entries_ may differ from the entry's
    // index; zip_fopen_index needs the stored index.
    if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) continue;
    const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
    if ((stat.valid & needed) != needed) continue;
    const bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    const std::int64_t written = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : -1;
    entries_.push_back({index, stat.name, stat.size, stat.comp_size, encrypted, written});
  }
}

// zip_discard closes the archive without writing anything back.
void ZipArchive::ArchiveCloser::operator()(struct zip* archive) const { zip_discard(archive); }

void ZipArchive::fail(const std::string& what) const { throw ImportError(name_ + " " + what); }

std::optional<ZipEntry> ZipArchive::find(const std::string& entryName) const {
  const auto named = [&entryName](const ZipEntry& entry) { return entry.name == entryName; };
  // An exact match wins even when a name differing in case comes earlier: with "A.txt" then
  // "a.txt", asking for "a.txt" gives the second.
  if (auto it = std::find_if(entries_.begin(), entries_.end(), named); it != entries_.end())
    return *it;
  const std::string lowered = common::asciiLowered(entryName);
  const auto namedInAnyCase = [&lowered](const ZipEntry& entry) {
    return common::asciiLowered(entry.name) == lowered;
  };
  if (auto it = std::find_if(entries_.begin(), entries_.end(), namedInAnyCase);
      it != entries_.end())
    return *it;
  return std::nullopt;
}

std::unique_ptr<ByteSource> ZipArchive::open(const ZipEntry& entry) const {
  if (entry.encrypted) {
    fail("is locked with a password: " + entry.name +
         " cannot be unpacked; unpack it with the password first");
  }
  if (entry.size > kMaxUnpackedSize) {
    fail("would unpack " + entry.name + " to " + mebibytes(entry.size) + ", more than the " +
         mebibytes(kMaxUnpackedSize) +
         " a book may have; unpack it yourself if it really is a book");
  }
  // Integer division drops the fraction, so refusal starts at 201: 2 MiB packed in 10,000 bytes
  // gives 209 and is refused. The max keeps a declared packed size of 0 from dividing by zero.
  if (entry.size >= kRatioCheckedFrom &&
      entry.size / std::max<std::uint64_t>(entry.packedSize, 1) > kMaxPackingRatio) {
    fail("packs " + entry.name + " more than " + std::to_string(kMaxPackingRatio) +
         " to one, which no book does: it looks like a zip bomb");
  }
  zip_file_t* file = zip_fopen_index(archive_.get(), entry.index, 0);
  if (!file) fail("cannot open " + entry.name + ": " + zip_strerror(archive_.get()));
  return std::make_unique<ZipEntrySource>(*this, entry, file);
}

std::string ZipArchive::read(const ZipEntry& entry, std::uint64_t limit) const {
  // This also bounds the string below, as the source throws once an entry yields more than its
  // declared size.
  if (entry.size > limit) {
    fail("holds a " + entry.name + " of " + std::to_string(entry.size) + " bytes, more than the " +
         std::to_string(limit) + " such a file may have");
  }
  const std::unique_ptr<ByteSource> source = open(entry);
  std::string bytes;
  readAll(*source, 1 << 16, [&bytes](std::span<const std::uint8_t> piece) {
    bytes.append(piece.begin(), piece.end());
  });
  return bytes;
}

}  // namespace vexo::tools
