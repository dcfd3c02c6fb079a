// The one FB2 book inside a zip archive (a ".fb2.zip"), read in pieces with the limits of
// tools/files/zip_archive.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/files/byte_source.h"
#include "tools/files/zip_archive.h"

namespace vexo::tools {

class ZipBookSource final : public ByteSource {
 public:
  // Throws ImportError when the archive is broken, holds no .fb2 file or more than one, or its
  // book is too large.
  explicit ZipBookSource(const std::filesystem::path& archive);

  std::size_t read(std::span<std::uint8_t> buffer) override { return entry_->read(buffer); }

  const std::string& entryName() const { return entryName_; }
  std::uint64_t declaredSize() const { return declaredSize_; }

 private:
  ZipArchive archive_;
  std::unique_ptr<ByteSource> entry_;
  std::string entryName_;
  std::uint64_t declaredSize_ = 0;
};

}  // namespace vexo::tools
