// Input read in pieces and output handed on in pieces, so that books of any size pass through
// bounded memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace vexo::tools {

// Told what is being done ("reading", "converting"), how many bytes are done and how many there
// are in all (0 when unknown); pages instead when `what` ends with them ("reading pages").
using ProgressCallback =
    std::function<void(std::string_view what, std::uint64_t done, std::uint64_t total)>;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills the start of `buffer`; returns how many bytes, 0 at the end. Throws on a read error.
  virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
};

class FileSource final : public ByteSource {
 public:
  // Throws ImportError when the file cannot be opened or is not a regular file.
  explicit FileSource(const std::filesystem::path& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer) override;
  std::uint64_t size() const { return size_; }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t read(std::span<std::uint8_t> buffer) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Opens a fresh source over the same bytes, for input that is read more than once.
using SourceOpener = std::function<std::unique_ptr<ByteSource>()>;

// Takes output piece after piece, in order; throws when it cannot keep it.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// Reads a source to its end, handing it to `consume` in pieces of up to `chunk` bytes.
void readAll(ByteSource& source, std::size_t chunk, const ByteSink& consume);

// Another source, telling `count` how many bytes each read took: progress over several sources.
class CountingSource final : public ByteSource {
 public:
  CountingSource(std::unique_ptr<ByteSource> source, std::function<void(std::size_t)> count)
      : source_(std::move(source)), count_(std::move(count)) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    const std::size_t got = source_->read(buffer);
    count_(got);
    return got;
  }

 private:
  std::unique_ptr<ByteSource> source_;
  std::function<void(std::size_t)> count_;
};

}  // namespace vexo::tools
