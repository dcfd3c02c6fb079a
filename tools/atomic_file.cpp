/*
 * Swaps a file's contents by way of a temporary file beside it. One TemporaryFile is taken through
 * mode, write, sync and rename, in that order, and a failing step throws, leaving its destructor
 * to delete what was made. The rename must follow the sync, or a crash could leave the target's
 * name on data that had not reached the disk.
 */
#include "tools/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vexo::tools {
namespace {

[[noreturn]] void failWith(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

// The temporary file: removed unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    // A rename cannot cross file systems, so the temporary file goes into the target's own folder;
    // a bare file name has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    // mkstemp writes the chosen name over the X's, so pattern holds the real path afterwards.
    descriptor_ = mkstemp(pattern.data());
    if (descriptor_ < 0) failWith("create a temporary file in", folder, errno);
    path_ = pattern;
  }
  ~TemporaryFile() {
    closeDescriptor();
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void setMode(mode_t mode) {
    if (::fchmod(descriptor_, mode) != 0) failWith("set the mode of", path_, errno);
  }

  void write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno and would loop forever, so it is reported as EIO.
      if (written <= 0) failWith("write", path_, written < 0 ? errno : EIO);
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }

  void syncAndClose() {
    if (::fsync(descriptor_) != 0) failWith("flush", path_, errno);
    const int descriptor = descriptor_;
    // Cleared before the close is checked, so the destructor does not close the same number again
    // after a failure.
    descriptor_ = -1;
    if (::close(descriptor) != 0) failWith("close", path_, errno);
  }

  void renameTo(const std::filesystem::path& target) {
    if (std::rename(path_.c_str(), target.c_str()) != 0) failWith("replace", target, errno);
    renamed_ = true;
  }

 private:
  void closeDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

  std::filesystem::path path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

mode_t modeFor(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return status.st_mode & 07777;
  // The mask can be read only by setting it, so it is put back at once. A mask of 077 turns 0644
  // into 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

// Makes the rename itself durable; the new contents are complete whether or not this succeeds.
void syncFolder(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

void replaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // A link stays a link: the file it names is the one replaced.
  std::error_code error;
  // canonical throws for a link whose target is missing, before any temporary file exists.
  const std::filesystem::path target =
      std::filesystem::is_symlink(path, error) ? std::filesystem::canonical(path) : path;
  TemporaryFile temporary(target);
  temporary.setMode(modeFor(target));
  temporary.write(bytes);
  temporary.syncAndClose();
  temporary.renameTo(target);
  syncFolder(target);
}

}  // namespace vexo::tools
