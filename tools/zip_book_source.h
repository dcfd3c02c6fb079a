// The one FB2 book inside a zip archive (a ".fb2.zip"), read in pieces through libzip, which
// checks the archive's structure and each entry's CRC. An entry that would unpack past
// kMaxUnpackedSize, or packs more tightly than text can, is refused as a zip bomb, both by what
// the archive declares and by what reading it actually yields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/byte_source.h"

struct zip;
struct zip_file;

namespace vexo::tools {

class ZipBookSource final : public ByteSource {
 public:
  // Throws ImportError when the archive is broken, holds no .fb2 file or more than one, or its
  // book is too large.
  explicit ZipBookSource(const std::filesystem::path& archive);
  ZipBookSource(const ZipBookSource&) = delete;
  ZipBookSource& operator=(const ZipBookSource&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer) override;

  const std::string& entryName() const { return entryName_; }
  std::uint64_t declaredSize() const { return declaredSize_; }

 private:
  [[noreturn]] void fail(const std::string& what) const;

  // Members own what libzip handed out, so that a constructor that throws gives it back too.
  struct ArchiveCloser {
    void operator()(struct zip* archive) const;
  };
  struct EntryCloser {
    void operator()(struct zip_file* entry) const;
  };

  std::string archiveName_;
  std::unique_ptr<struct zip, ArchiveCloser> archive_;
  std::unique_ptr<struct zip_file, EntryCloser> entry_;
  std::string entryName_;
  std::uint64_t declaredSize_ = 0;
  std::uint64_t unpacked_ = 0;
};

// True when the file begins as a zip archive does.
bool looksLikeZip(const std::filesystem::path& path);

}  // namespace vexo::tools
