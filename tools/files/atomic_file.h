// Replacing a file so that readers and crashes see either the old contents or the new, never a
// part: the new bytes go to a temporary file in the same folder, reach the disk, and are renamed
// over the old name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "common/signal_cleanup.h"

namespace vexo::tools {

// The new contents of a file, staged beside it. Destroyed before commit, or when a step fails,
// it removes the temporary file and leaves the old file as it was; a signal removes it too.
class StagedFile {
 public:
  // Throws std::runtime_error when the temporary file cannot be created, saying so when the folder
  // is missing. A new file gets mode 0644 (less the umask), an existing one keeps its mode and,
  // where allowed, its owner; a link stays a link, and the file it names (at the end of a chain of
  // links, made when missing) is the one replaced.
  explicit StagedFile(const std::filesystem::path& target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  // Appends `length` bytes of `source` from `offset` on.
  void copyFrom(const std::filesystem::path& source, std::uint64_t offset, std::uint64_t length);
  // Flushes the contents to the disk and closes the file; nothing more can be written.
  void seal();
  // Renames the sealed file over the target. The rename is atomic; the folder is flushed after.
  void commit();
  // Renames the sealed file over the target, leaving the folder for the caller to flush.
  void moveIntoPlace();
  // Leaves the sealed file where it is, for a change record that names it to rename: neither this
  // object nor a signal removes it any more.
  void handOver();

  const std::filesystem::path& temporaryPath() const { return path_; }
  const std::filesystem::path& target() const { return target_; }
  std::uint64_t size() const { return size_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  std::unique_ptr<common::SignalCleanup> cleanup_;
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  bool committed_ = false;
};

// The file that replacing `path` replaces: `path` itself, or the file at the end of its chain of
// links (which need not exist). Throws std::runtime_error for a loop of links.
std::filesystem::path writtenPathOf(const std::filesystem::path& path);

// Makes renames and removals in the folder of `path` durable; best effort.
void syncFolderOf(const std::filesystem::path& path);
// Makes renames and removals in `folder` durable; throws std::runtime_error when the disk does not
// confirm them.
void flushFolder(const std::filesystem::path& folder);

// Throws std::runtime_error, naming the file and the cause, when any step fails; the temporary
// file is removed then and the old file is as it was.
void replaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vexo::tools
