// A file written in order, every write checked, so that a full disk is an error, not a short
// book or a short unpacked file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>

namespace vexo::tools {

class OutputFile {
 public:
  // `mode` as std::fopen takes it: "wb" to write anew, "ab" to append. Every failure throws
  // std::runtime_error naming the file and the cause.
  explicit OutputFile(const std::filesystem::path& path, const char* mode = "wb");
  void write(std::span<const std::uint8_t> bytes);
  std::uint64_t position();
  void close();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  [[noreturn]] void fail() const;

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

}  // namespace vexo::tools
