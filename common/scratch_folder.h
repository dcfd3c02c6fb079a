// A private folder for the intermediate files of one run (the device text of a book, the
// compressed streams, a simulated handheld's state file), under the system's temporary directory
// (TMPDIR), removed with its files when the run ends, a step fails or a signal stops it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/signal_cleanup.h"

namespace vexo::common {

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
  std::unique_ptr<SignalCleanup> folderCleanup_;
  std::vector<std::unique_ptr<SignalCleanup>> fileCleanups_;
};

}  // namespace vexo::common
