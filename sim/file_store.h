// Numbered files of the handheld, kept in a library folder on the desktop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>

#include "host/host_word.h"

namespace vexo::sim {

inline constexpr std::int32_t kStateFileId = 0x1300;

class FileStore {
 public:
  explicit FileStore(std::filesystem::path folder);
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // Book containers and other numbered files are "%04x.vbd"; the application data file is
  // "state.rms". A negative id names no file.
  std::filesystem::path pathOf(std::int32_t fileId) const;
  void mapFile(std::int32_t fileId, std::filesystem::path path);

  // Mode 1 reads; mode 8 updates (creates the file, keeps its bytes). A missing file's read handle
  // reads nothing and closes harmlessly.
  HostWord open(std::int32_t fileId, std::int32_t mode);
  std::int32_t read(HostWord handle, std::span<std::uint8_t> buffer);
  std::int32_t write(HostWord handle, std::span<const std::uint8_t> bytes);
  void seek(HostWord handle, std::uint32_t offset, std::int32_t origin);
  void close(HostWord handle);
  std::uint32_t size(std::int32_t fileId) const;

  std::size_t openHandleCount() const { return handles_.size(); }
  void closeAll();

 private:
  struct OpenFile {
    std::FILE* stream = nullptr;  // null for a missing file opened for reading
    bool writable = false;
  };
  std::filesystem::path folder_;
  std::map<std::int32_t, std::filesystem::path> mapped_;
  std::map<HostWord, OpenFile> handles_;
  HostWord nextHandle_ = 1;
};

}  // namespace vexo::sim
