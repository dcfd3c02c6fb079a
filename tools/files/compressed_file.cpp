#include "tools/files/compressed_file.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/files/output_file.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

struct ArchiveFreer {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};

std::string_view packingOf(int filter) {
  switch (filter) {
    case ARCHIVE_FILTER_GZIP:
      return "a gzip file";
    case ARCHIVE_FILTER_BZIP2:
      return "a bzip2 file";
    case ARCHIVE_FILTER_XZ:
      return "an xz file";
    default:
      return {};
  }
}

}  // namespace

std::optional<std::string_view> compressionOf(std::string_view start) {
  if (start.starts_with("\x1F\x8B")) return "gzip";
  if (start.starts_with("BZh")) return "bzip2";
  if (start.starts_with("\3757zXZ")) return "xz";
  return std::nullopt;
}

std::string_view unpackCompressedFile(const std::filesystem::path& file,
                                      const std::filesystem::path& destination,
                                      const ProgressCallback& progress) {
  const std::string name = file.string();
  const std::unique_ptr<struct archive, ArchiveFreer> reader(archive_read_new());
  if (!reader) throw std::bad_alloc();
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_bzip2(reader.get());
  archive_read_support_filter_xz(reader.get());
  // The raw format: the stream is one file, whatever it holds (a tar archive stays one).
  archive_read_support_format_raw(reader.get());
  const auto failure = [&reader, &name](const std::string& what) {
    const char* reason = archive_error_string(reader.get());
    return ImportError(name + " " + what + (reason ? std::string(" (") + reason + ")" : "") +
                       "; get a whole copy of it");
  };
  if (archive_read_open_filename(reader.get(), file.c_str(), kChunk) != ARCHIVE_OK)
    throw failure("is damaged or cut short");
  struct archive_entry* entry = nullptr;
  if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
    throw failure("is damaged or cut short");
  const std::string_view packing = packingOf(archive_filter_code(reader.get(), 0));
  if (packing.empty()) throw ImportError(name + " is not compressed with gzip, bzip2 or xz");
  std::error_code error;
  const std::uint64_t packedSize = std::filesystem::file_size(file, error);
  OutputFile out(destination);
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t unpacked = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
    if (got < 0) throw failure("is damaged or cut short");
    if (got == 0) break;
    unpacked += static_cast<std::uint64_t>(got);
    if (unpacked > kMaxUnpackedSize) {
      throw ImportError(name + " unpacks to more than the " +
                        std::to_string(kMaxUnpackedSize >> 20) +
                        " MiB a book may have; unpack it yourself if it really is a book");
    }
    if (unpacked >= kRatioCheckedFrom &&
        unpacked / std::max<std::uint64_t>(packedSize, 1) > kMaxPackingRatio) {
      throw ImportError(name + " unpacks more than " + std::to_string(kMaxPackingRatio) +
                        " to one, which no book does: it looks like an archive bomb");
    }
    out.write({buffer.data(), static_cast<std::size_t>(got)});
    if (progress) progress("unpacking", unpacked, 0);
  }
  out.close();
  return packing;
}

}  // namespace vexo::tools
