#include "common/scratch_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace vexo::common {
namespace {

constexpr std::string_view kPrefix = "vexobook-";
constexpr std::size_t kUniqueSuffix = 6;  // mkdtemp's XXXXXX

// The pid in a scratch folder's name, "vexobook-PID-XXXXXX"; none for any other name, such as a
// test's "vexobook-test-XXXXXX".
std::optional<pid_t> ownerOf(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() != dash + 1 + kUniqueSuffix)
    return std::nullopt;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 99999999) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool processLives(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes the folder when its owner is dead: no process of its pid, and no lock on it (a live
// run in another pid namespace, sharing the temporary directory, still holds its lock).
void removeIfAbandoned(const std::filesystem::path& folder, pid_t owner) {
  if (processLives(owner)) return;
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && status.st_uid == ::getuid() &&
      ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  ::close(descriptor);
}

}  // namespace

void removeAbandonedScratchFolders(const std::filesystem::path& temporary) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(temporary, error), end; !error && it != end;
       it.increment(error)) {
    if (const std::optional<pid_t> owner = ownerOf(it->path().filename().string()))
      removeIfAbandoned(it->path(), *owner);
  }
}

ScratchFolder::ScratchFolder() {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) throw std::runtime_error("cannot find the temporary directory: " + error.message());
  removeAbandonedScratchFolders(temporary);
  std::string pattern = (temporary / (std::string(kPrefix) + std::to_string(::getpid()) + "-" +
                                      std::string(kUniqueSuffix, 'X')))
                            .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder in " + temporary.string());
  }
  path_ = pattern;
  folderCleanup_ = std::make_unique<SignalCleanup>(path_);
  // Held until the folder is removed: the mark of a live owner.
  lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  if (lock_ >= 0) ::close(lock_);
}

std::filesystem::path ScratchFolder::file(const std::string& name) {
  const std::filesystem::path path = path_ / name;
  fileCleanups_.push_back(std::make_unique<SignalCleanup>(path));
  return path;
}

}  // namespace vexo::common
