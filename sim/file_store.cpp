/*
 * Turns file ids into paths and serves handle-based reads, writes and seeks through C streams.
 * Opening hands out a handle even when there is no file behind it; the other calls look the handle
 * up and do nothing for an unknown one or one without a stream. Streams belong to the handle table
 * and are closed with their handle or, at the latest, by the destructor.
 */
#include "sim/file_store.h"

#include <cstdio>
#include <system_error>

namespace vexo::sim {

FileStore::FileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

FileStore::~FileStore() { closeAll(); }

std::filesystem::path FileStore::pathOf(std::int32_t fileId) const {
  // A mapped path wins over the rules below, even for a negative id or the state file.
  if (auto it = mapped_.find(fileId); it != mapped_.end()) return it->second;
  if (fileId < 0) return {};
  if (fileId == kStateFileId) return folder_ / "state.rms";
  // Eight hex digits, the extension and the final zero take 13 bytes, so any id fits; id 0x12
  // gives "0012.vbd".
  char name[16];
  std::snprintf(name, sizeof name, "%04x.vbd", static_cast<unsigned>(fileId));
  return folder_ / name;
}

void FileStore::mapFile(std::int32_t fileId, std::filesystem::path path) {
  mapped_[fileId] = std::move(path);
}

HostWord FileStore::open(std::int32_t fileId, std::int32_t mode) {
  const std::filesystem::path path = pathOf(fileId);
  OpenFile file;
  if (!path.empty()) {
    if (mode == 8) {
      // "w+b" empties an existing file, so it is tried only after "r+b" has failed.
      file.stream = std::fopen(path.c_str(), "r+b");
      if (!file.stream) file.stream = std::fopen(path.c_str(), "w+b");
      file.writable = file.stream != nullptr;
    } else {
      file.stream = std::fopen(path.c_str(), "rb");
    }
  }
  // Numbers count up from 1 and are not reused after a close, so a stale handle does not reach a
  // newer file.
  const HostWord handle = nextHandle_++;
  handles_[handle] = file;
  return handle;
}

std::int32_t FileStore::read(HostWord handle, std::span<std::uint8_t> buffer) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.stream || buffer.empty()) return 0;
  return static_cast<std::int32_t>(std::fread(buffer.data(), 1, buffer.size(), it->second.stream));
}

std::int32_t FileStore::write(HostWord handle, std::span<const std::uint8_t> bytes) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.writable || bytes.empty()) return 0;
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), it->second.stream);
  // Flushed at once, so that size() and other handles on the file see the bytes.
  std::fflush(it->second.stream);
  return static_cast<std::int32_t>(written);
}

void FileStore::seek(HostWord handle, std::uint32_t offset, std::int32_t origin) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.stream) return;
  // Any origin other than 1 or 2 counts from the start of the file.
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  std::fseek(it->second.stream, static_cast<long>(offset), whence);
}

void FileStore::close(HostWord handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  if (it->second.stream) std::fclose(it->second.stream);
  handles_.erase(it);
}

void FileStore::closeAll() {
  for (auto& [handle, file] : handles_) {
    if (file.stream) std::fclose(file.stream);
  }
  handles_.clear();
}

std::uint32_t FileStore::size(std::int32_t fileId) const {
  const std::filesystem::path path = pathOf(fileId);
  if (path.empty()) return 0;
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  if (error) return 0;
  // Larger files report the greatest 32-bit value instead of a wrapped one.
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

}  // namespace vexo::sim
