#include "tools/library/library_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/library_files.h"
#include "tools/files/atomic_file.h"
#include "tools/library/change_record.h"
#include "tools/library/library_books.h"
#include "tools/library/library_update.h"

namespace vexo::tools {
namespace {

// A live run finishes its change in well under a second; a reader waits this long for it.
constexpr auto kBusyWait = std::chrono::seconds(10);
constexpr auto kBusyPoll = std::chrono::milliseconds(20);

class FolderBusy : public LibraryError {
 public:
  using LibraryError::LibraryError;
};

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? "." : path.parent_path();
}

// The folder where a container's new file is staged and renamed: its own, or for a symbolic
// link the folder of the file it leads to. None for a link to nothing or a loop of links, which
// is never written.
std::optional<std::filesystem::path> writtenFolderOf(const std::filesystem::path& container) {
  std::error_code error;
  if (!std::filesystem::is_symlink(container, error)) return folderOf(container);
  const std::filesystem::path target = std::filesystem::canonical(container, error);
  if (error) return std::nullopt;
  return target.parent_path();
}

// ".1209.vbd.partial-XXXXXX" as StagedFile names a staged container, and the same of a change
// record or note being written.
bool isStagingName(std::string_view name) {
  constexpr std::string_view kStaged = ".partial-";
  constexpr std::size_t kUniqueSuffix = 6;
  const std::size_t at = name.rfind(kStaged);
  if (name.empty() || name.front() != '.' || at == std::string_view::npos || at == 0 ||
      name.size() != at + kStaged.size() + kUniqueSuffix)
    return false;
  const std::string_view staged = name.substr(1, at - 1);
  return staged.ends_with(common::kContainerExtension) || staged == kChangeRecordName ||
         staged == kChangeNoteName;
}

// What runs that were killed before they could remove it staged in the folder. Only called with
// the folder locked, and its recorded change finished, when nothing staged there is wanted.
void removeAbandonedStagings(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (!isStagingName(it->path().filename().string()) ||
        it->symlink_status(ignored).type() != std::filesystem::file_type::regular) {
      continue;
    }
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

LibraryLock::~LibraryLock() {
  for (const Folder& folder : folders_) ::close(folder.descriptor);
}

std::size_t LibraryLock::hold(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
    const int cause = errno;
    if (descriptor >= 0) ::close(descriptor);
    throw LibraryError("cannot open the folder " + folder.string() + ": " + std::strerror(cause));
  }
  for (std::size_t k = 0; k < folders_.size(); ++k) {
    if (folders_[k].device == status.st_dev && folders_[k].inode == status.st_ino) {
      ::close(descriptor);
      return k;
    }
  }
  // A file system without locks is used without one, and nothing staged in it is taken for
  // abandoned.
  bool locked = false;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    locked = true;
  } else if (errno == EWOULDBLOCK) {
    ::close(descriptor);
    throw FolderBusy("another vexobook is changing " + folder.string() +
                     "; try again when it is done");
  }
  folders_.push_back({descriptor, status.st_dev, status.st_ino, folder, locked, false});
  return folders_.size() - 1;
}

void LibraryLock::settle(std::size_t k) {
  if (folders_[k].settled) return;
  folders_[k].settled = true;
  const std::filesystem::path folder = folders_[k].path;
  try {
    if (const std::optional<ChangeRecord> record = readChangeRecord(folder)) {
      for (const std::filesystem::path& other : record->folders()) hold(other);
      record->finish();
    }
    if (const std::optional<std::filesystem::path> library = readChangeNote(folder)) {
      // A change of that library wrote here too: it is finished there first. The note stays only
      // until then; one whose library is gone has nothing left to finish.
      std::error_code error;
      if (std::filesystem::is_directory(*library, error)) settle(hold(*library));
      if (::unlink((folder / kChangeNoteName).c_str()) == 0) syncFolderOf(folder / kChangeNoteName);
    }
  } catch (const LibraryError&) {
    throw;
  } catch (const std::runtime_error& error) {
    throw LibraryError(error.what());
  }
  if (folders_[k].locked) removeAbandonedStagings(folder);
}

void LibraryLock::settleAll() {
  for (std::size_t k = 0; k < folders_.size(); ++k) settle(k);
}

void LibraryLock::take(const std::filesystem::path& folder) {
  hold(folder);
  settleAll();
}

void LibraryLock::takeFoldersOf(const std::filesystem::path& container) {
  take(folderOf(container));
  if (const std::optional<std::filesystem::path> written = writtenFolderOf(container))
    take(*written);
}

void finishInterruptedChanges(const std::filesystem::path& folderOrContainer) {
  std::error_code error;
  const bool isFolder = std::filesystem::is_directory(folderOrContainer, error);
  std::vector<std::filesystem::path> containers;
  if (isFolder) {
    for (const common::NumberedFile& file : containerFilesOf(folderOrContainer))
      containers.push_back(file.path);
  } else {
    containers.push_back(folderOrContainer);
  }
  const std::filesystem::path folder = isFolder ? folderOrContainer : folderOf(folderOrContainer);
  const auto pending = [&] {
    if (holdsChangeRecord(folder)) return true;
    for (const std::filesystem::path& container : containers) {
      const std::optional<std::filesystem::path> written = writtenFolderOf(container);
      if (written && holdsChangeRecord(*written)) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + kBusyWait;
  while (pending()) {
    try {
      LibraryLock lock;
      lock.take(folder);
      for (const std::filesystem::path& container : containers) lock.takeFoldersOf(container);
      return;
    } catch (const FolderBusy&) {
      if (std::chrono::steady_clock::now() > deadline) throw;
      std::this_thread::sleep_for(kBusyPoll);
    }
  }
}

}  // namespace vexo::tools
