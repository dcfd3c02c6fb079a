// The folders a library update writes, locked against other runs: the library's own, and each
// folder that a container's symbolic link leads to, so that a link into another library cannot
// slip past that library's lock. Another run changing the same folder would stage from containers
// this one is replacing. Taking a folder settles it first: a change that an interrupted run
// recorded there (tools/change_record.h) is finished, and the staged files that killed runs left
// are removed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace vexo::tools {

class LibraryLock {
 public:
  LibraryLock() = default;
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // Throws LibraryError when the folder cannot be opened, another run holds it, or a change that
  // an interrupted run left in it cannot be finished.
  void take(const std::filesystem::path& folder);
  // The folder of `container` and, for a link, the folder it leads to.
  void takeFoldersOf(const std::filesystem::path& container);

 private:
  struct Folder {
    int descriptor;
    dev_t device;
    ino_t inode;
    std::filesystem::path path;
    bool locked;  // false on a file system without locks
    bool settled;
  };

  // Locks the folder, unless it is held already; its index in folders_.
  std::size_t hold(const std::filesystem::path& folder);
  void settle(std::size_t folder);
  void settleAll();

  std::vector<Folder> folders_;
};

// For a command that only reads a library folder or container: a change that a killed run left
// half made is finished first, under the lock, so that what is read is whole. Waits a moment while
// a live run is finishing its own change. Throws LibraryError when the change cannot be finished.
void finishInterruptedChanges(const std::filesystem::path& folderOrContainer);

}  // namespace vexo::tools
