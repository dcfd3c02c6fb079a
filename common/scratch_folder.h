// A private folder for the intermediate files of one run (the device text of a book, the
// compressed streams, a simulated handheld's state file), under the system's temporary directory
// (TMPDIR), removed with its files when the run ends, a step fails or a signal stops it. A run
// killed by SIGKILL leaves it behind: its name holds the owner's pid ("vexobook-PID-XXXXXX") and
// the owner keeps it locked, so the next run can tell it abandoned and remove it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/signal_cleanup.h"

namespace vexo::common {

// Removes the scratch folders in `temporary` whose owners are dead: no process has their pid,
// and none holds their lock. Every new scratch folder does this first.
void removeAbandonedScratchFolders(const std::filesystem::path& temporary);

class ScratchFolder {
 public:
  // Throws std::runtime_error when the folder cannot be created.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the folder, removed with it; the file itself is for the caller to make.
  std::filesystem::path file(const std::string& name);

 private:
  std::filesystem::path path_;
  int lock_ = -1;  // the folder, open and locked while the folder lives
  std::unique_ptr<SignalCleanup> folderCleanup_;
  std::vector<std::unique_ptr<SignalCleanup>> fileCleanups_;
};

}  // namespace vexo::common
