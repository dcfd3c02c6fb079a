// A zip archive read through libzip, which checks the archive's structure and each entry's CRC,
// with the limits every book in an archive keeps (tools/files/input_limits.h): an entry that would
// unpack past kMaxUnpackedSize, or packs more tightly than text can, is refused as a zip bomb,
// both by what the archive declares and by what reading it actually yields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/files/byte_source.h"

struct zip;

namespace vexo::tools {

// Whether a file that begins with these bytes is a zip archive: they are its first entry's
// local header.
inline bool isZipArchiveStart(std::string_view start) { return start.starts_with("PK\x03\x04"); }

struct ZipEntry {
  std::uint64_t index;
  std::string name;
  std::uint64_t size;         // unpacked, as declared
  std::uint64_t packedSize;   // as declared
  bool encrypted;             // with a password
  std::int64_t written = -1;  // when, in seconds since 1970; -1 when the archive does not say
};

class ZipArchive {
 public:
  // Throws ImportError when the file is no readable zip archive.
  explicit ZipArchive(const std::filesystem::path& path);
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::string& name() const { return name_; }
  // Every entry whose name and sizes the archive declares, folders included, in its order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The entry of this name; when there is none, one whose name differs only in case.
  std::optional<ZipEntry> find(const std::string& entryName) const;

  // Reads an entry in pieces. Throws ImportError when it is encrypted, too large or packed too
  // tightly, and later, while reading, when it is damaged or yields more than it declares.
  std::unique_ptr<ByteSource> open(const ZipEntry& entry) const;
  // A small entry whole; refused like open() and when it is larger than `limit`.
  std::string read(const ZipEntry& entry, std::uint64_t limit) const;

  [[noreturn]] void fail(const std::string& what) const;

 private:
  struct ArchiveCloser {
    void operator()(struct zip* archive) const;
  };

  std::string name_;
  std::unique_ptr<struct zip, ArchiveCloser> archive_;
  std::vector<ZipEntry> entries_;
};

}  // namespace vexo::tools
