/*
 * Builds a file's new contents under a temporary name in the target's own folder, then renames
 * that file over the target. A StagedFile takes bytes from write or copyFrom through one open
 * descriptor, and seal flushes and closes it before any rename. From there moveIntoPlace renames,
 * commit also flushes the folder, and handOver leaves the temporary file in place. Two fields
 * carry the state: descriptor_ is -1 once sealed, and committed_ tells the destructor that the
 * temporary path is no longer its to remove.
 */
#include "tools/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::tools {
namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

[[noreturn]] void failWith(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

// Named by the file it replaces: the temporary name means nothing to the user.
[[noreturn]] void failToWrite(const std::filesystem::path& target, int error) {
  if (error == ENOSPC || error == EDQUOT) {
    throw std::runtime_error("cannot write " + target.string() +
                             ": the disk is full. The new file is written beside the old one "
                             "before it takes its place, so the disk needs room for both: free "
                             "some space and run the command again");
  }
  failWith("write", target, error);
}

// A bare name such as "book.txt" has an empty parent path, which cannot be opened as a folder, so
// it becomes ".".
std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? "." : path.parent_path();
}

}  // namespace

std::filesystem::path writtenPathOf(const std::filesystem::path& path) {
  constexpr int kMostLinks = 40;  // as the kernel allows
  std::filesystem::path current = path;
  std::error_code error;
  // A missing path is no symlink, so a link to a file not yet made ends the loop with that file's
  // name instead of an error.
  for (int links = 0; std::filesystem::is_symlink(current, error); ++links) {
    // Reached after 40 links have been followed: a chain of 40 still resolves, while a loop ends
    // here.
    if (links == kMostLinks) failWith("write", path, ELOOP);
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) failWith("write", path, error.value());
    // A relative link counts from the folder that holds it, not from the working directory:
    // /a/link naming "b/x" gives /a/b/x.
    current = next.is_absolute() ? next : folderOf(current) / next;
  }
  return current;
}

namespace {

// The new file takes the old one's mode and, where allowed, its owner; a new file gets 0644 less
// the umask.
void takeOverAttributes(int descriptor, const std::filesystem::path& target,
                        const std::filesystem::path& staged) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    if (status.st_uid != ::geteuid() || status.st_gid != ::getegid()) {
      const int ignored = ::fchown(descriptor, status.st_uid, status.st_gid);
      static_cast<void>(ignored);  // another user's file may stay ours
    }
  } else {
    // The umask can be read only by setting it, so it is put back at once. A umask of 027 turns
    // 0644 into 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    status.st_mode = 0644 & ~mask;
  }
  // mkstemp creates the file readable by its owner alone, so the mode is set here. It comes after
  // fchown, which may clear the set-user-ID and set-group-ID bits; the mask 07777 drops the file
  // type bits that stat returns.
  if (::fchmod(descriptor, status.st_mode & 07777) != 0) failWith("set the mode of", staged, errno);
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& target) : target_(writtenPathOf(target)) {
  const std::filesystem::path folder = folderOf(target_);
  // The same folder means the same file system, which rename needs. mkstemp overwrites the six X's
  // in this string, so afterwards it holds the real name.
  std::string pattern = (folder / ("." + target_.filename().string() + ".partial-XXXXXX")).string();
  descriptor_ = ::mkstemp(pattern.data());
  if (descriptor_ < 0) {
    if (errno == ENOENT) {
      throw std::runtime_error("cannot write " + target.string() + ": the folder " +
                               folder.string() + " does not exist; create it first");
    }
    if (errno == ENOTDIR) {
      throw std::runtime_error("cannot write " + target.string() + ": " + folder.string() +
                               " is not a folder");
    }
    if (errno == ENOSPC || errno == EDQUOT) failToWrite(target, errno);
    failWith("create a temporary file in", folder, errno);
  }
  path_ = pattern;
  cleanup_ = std::make_unique<common::SignalCleanup>(path_);
  // When a constructor throws, its object's destructor does not run, so the descriptor and the
  // file have to be released here.
  try {
    takeOverAttributes(descriptor_, target_, path_);
  } catch (...) {
    ::close(descriptor_);
    ::unlink(path_.c_str());
    throw;
  }
}

StagedFile::~StagedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_) ::unlink(path_.c_str());
}

void StagedFile::write(std::span<const std::uint8_t> bytes) {
  if (descriptor_ < 0) throw std::logic_error("write to a sealed file");
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, hence the loop. A result of zero counts as EIO, as
    // retrying it could go on forever.
    if (written <= 0) failToWrite(target_, written < 0 ? errno : EIO);
    size_ += static_cast<std::uint64_t>(written);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void StagedFile::copyFrom(const std::filesystem::path& source, std::uint64_t offset,
                          std::uint64_t length) {
  const int input = ::open(source.c_str(), O_RDONLY);
  if (input < 0) failWith("read", source, errno);
  // A length of 0 gives an empty buffer and copies nothing, though the source must still open. A
  // length of 2.5 MiB takes at least three reads through a 1 MiB buffer.
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(length, kCopyChunk));
  while (length > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    const ssize_t got = ::pread(input, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Kept before close, which may overwrite errno.
      const int cause = got < 0 ? errno : EIO;
      ::close(input);
      if (got == 0)
        throw std::runtime_error("cannot read " + source.string() +
                                 ": it became shorter while it was copied");
      failWith("read", source, cause);
    }
    try {
      write(std::span(buffer).first(static_cast<std::size_t>(got)));
    } catch (...) {
      ::close(input);
      throw;
    }
    offset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
  ::close(input);
}

void StagedFile::seal() {
  if (descriptor_ < 0) return;
  if (::fsync(descriptor_) != 0) failToWrite(target_, errno);
  const int descriptor = descriptor_;
  // Cleared before close, so that the destructor does not close the number again if close fails.
  // When fsync fails instead, the descriptor is still set and the destructor closes it.
  descriptor_ = -1;
  if (::close(descriptor) != 0) failToWrite(target_, errno);
}

void StagedFile::commit() {
  moveIntoPlace();
  syncFolderOf(target_);
}

void StagedFile::moveIntoPlace() {
  seal();
  if (std::rename(path_.c_str(), target_.c_str()) != 0) failWith("replace", target_, errno);
  // Set only once the rename has succeeded; after a failed one the destructor still removes the
  // temporary file.
  committed_ = true;
  cleanup_.reset();
}

void StagedFile::handOver() {
  seal();
  committed_ = true;
  cleanup_.reset();
}

void syncFolderOf(const std::filesystem::path& path) {
  const int descriptor = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  // Failures are not reported: when commit calls this, the new file already stands under its name.
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

void flushFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) failWith("flush the folder", folder, errno);
  if (::fsync(descriptor) != 0) {
    const int cause = errno;
    ::close(descriptor);
    failWith("flush the folder", folder, cause);
  }
  ::close(descriptor);
}

void replaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // An exception from write or commit destroys this object, which removes the temporary file
  // unless the rename was done.
  StagedFile staged(path);
  staged.write(bytes);
  staged.commit();
}

}  // namespace vexo::tools
