// Numbered files of the handheld, kept in a library folder on the desktop, or in memory for runs
// that make many short-lived libraries. Faults can be planned, and writes recorded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host/host_word.h"
#include "sim/firmware/fault_plan.h"

namespace vexo::sim {

inline constexpr std::int32_t kStateFileId = 0x1300;

// One write as the file received it: where, and the bytes actually stored.
struct WriteRecord {
  std::int32_t fileId;
  std::uint64_t offset;
  std::vector<std::uint8_t> bytes;
};

// The bytes of a file after the writes of `log`, applied in order over `before`, as a power cut
// leaves them after `cut` bytes of those writes in all.
std::vector<std::uint8_t> replayWrites(std::span<const std::uint8_t> before,
                                       const std::vector<WriteRecord>& log, std::size_t cut);
std::size_t loggedBytes(const std::vector<WriteRecord>& log);

class FileStore {
 public:
  explicit FileStore(std::filesystem::path folder);
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // Named as common/library_files.h names them, unless mapped. A negative id names no file.
  std::filesystem::path pathOf(std::int32_t fileId) const;
  void mapFile(std::int32_t fileId, std::filesystem::path path);

  // From now on the files live in memory only, starting with none; the folder is not touched.
  void keepInMemory();
  bool inMemory() const { return inMemory_; }
  // A file's whole contents, wherever the files live; none for a missing file.
  std::optional<std::vector<std::uint8_t>> contents(std::int32_t fileId) const;
  void setContents(std::int32_t fileId, std::span<const std::uint8_t> bytes);
  void removeFile(std::int32_t fileId);

  // Mode 1 reads; mode 8 updates (creates the file, keeps its bytes). A missing file's read handle
  // reads nothing and closes harmlessly. A write past the end fills the gap with zeros.
  HostWord open(std::int32_t fileId, std::int32_t mode);
  std::int32_t read(HostWord handle, std::span<std::uint8_t> buffer);
  std::int32_t write(HostWord handle, std::span<const std::uint8_t> bytes);
  void seek(HostWord handle, std::uint32_t offset, std::int32_t origin);
  void close(HostWord handle);
  std::uint32_t size(std::int32_t fileId) const;

  std::size_t openHandleCount() const { return handles_.size(); }
  // The file id a handle was opened on; 0 for an unknown handle.
  std::int32_t fileIdOf(HostWord handle) const {
    const auto it = handles_.find(handle);
    return it == handles_.end() ? 0 : it->second.fileId;
  }
  void closeAll();

  // A read (or a seek) of a file on disk that failed, which the applet cannot tell from the
  // file's end.
  struct ReadError {
    std::filesystem::path path;
    int error;  // errno
  };
  // The first read error since the last call, and forgets it; none when there was none.
  std::optional<ReadError> takeReadError() { return std::exchange(readError_, std::nullopt); }

  FaultPlan& faults() { return faults_; }
  // Opens of a file since the store was made, whatever their mode and outcome.
  std::uint64_t openCount(std::int32_t fileId) const;
  // Every write from now on is kept in writeLog, until recording stops.
  void recordWrites(bool on) { recording_ = on; }
  const std::vector<WriteRecord>& writeLog() const { return writeLog_; }
  void clearWriteLog() { writeLog_.clear(); }

 private:
  using Bytes = std::vector<std::uint8_t>;
  // What a file read only, on disk, holds beyond what was delivered: the applet reads books in
  // small pieces, which then need no call into the C library. It grows from a page to
  // kMaxReadAhead as the reading goes on, so that a look at a header reads no more than stdio.
  struct ReadAhead {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::uint64_t offset = 0;  // of bytes[0] in the file
    std::size_t next = 0;      // the next byte to deliver
    std::size_t end = 0;       // bytes held
  };
  struct OpenFile {
    std::int32_t fileId = 0;
    std::FILE* stream = nullptr;    // on disk; null for a missing file or a failed open
    std::shared_ptr<Bytes> memory;  // in memory; null likewise
    std::uint64_t position = 0;     // in memory
    bool writable = false;
    ReadAhead ahead;  // on disk, read only
  };
  // The open file of a handle; null for an unknown handle. The last one found is kept at hand.
  OpenFile* fileOf(HostWord handle) {
    if (cachedFile_ && handle == cachedHandle_) return cachedFile_;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return nullptr;
    cachedHandle_ = handle;
    cachedFile_ = &it->second;
    return cachedFile_;
  }
  static std::size_t readAhead(OpenFile& file, std::span<std::uint8_t> buffer);
  void noteReadError(const OpenFile& file);
  void seekAhead(OpenFile& file, std::uint32_t offset, std::int32_t origin);
  // A seek of a file on disk never fails but for an error, kept as a read error is.
  void noteSeekError(const OpenFile& file) const;
  std::uint64_t sizeOf(const OpenFile& file) const;
  std::uint64_t positionOf(const OpenFile& file) const;
  void apply(const FileChange& change);

  std::filesystem::path folder_;
  std::map<std::int32_t, std::filesystem::path> mapped_;
  std::map<HostWord, OpenFile> handles_;
  HostWord cachedHandle_ = 0;
  OpenFile* cachedFile_ = nullptr;  // a node of handles_, which keeps its place until erased
  HostWord nextHandle_ = 1;
  bool inMemory_ = false;
  // Held by path, so mapped ids share their file. A vanished file stays readable through the
  // handles still open on it, as on a desktop.
  std::map<std::filesystem::path, std::shared_ptr<Bytes>> memoryFiles_;
  mutable std::optional<ReadError> readError_;  // noted by the size query too
  FaultPlan faults_;
  std::map<std::int32_t, std::uint64_t> openCounts_;
  bool recording_ = false;
  std::vector<WriteRecord> writeLog_;
};

}  // namespace vexo::sim
