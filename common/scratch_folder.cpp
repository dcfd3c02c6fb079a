#include "common/scratch_folder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vexo::common {

ScratchFolder::ScratchFolder() {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) throw std::runtime_error("cannot find the temporary directory: " + error.message());
  std::string pattern = (temporary / "vexobook-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder in " + temporary.string());
  }
  path_ = pattern;
  folderCleanup_ = std::make_unique<SignalCleanup>(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::file(const std::string& name) {
  const std::filesystem::path path = path_ / name;
  fileCleanups_.push_back(std::make_unique<SignalCleanup>(path));
  return path;
}

}  // namespace vexo::common
