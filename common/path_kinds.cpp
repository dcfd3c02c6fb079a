/*
 * Sorts paths by the file type that stat reports, and opens regular files with a second check on
 * the descriptor itself. Both functions word the other types through one helper, so descriptions
 * and exceptions agree. A description is only a snapshot of the path, while the open relies on
 * fstat of what it actually opened.
 */
#include "common/path_kinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vexo::common {
namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "no regular file";
}

}  // namespace

PathDescription describePath(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode)) return {PathKind::RegularFile, ""};
    return {PathKind::Other, kindOf(status.st_mode)};
  }
  // Saved at once, because the lstat below may overwrite errno.
  const int cause = errno;
  if (cause == ELOOP) return {PathKind::Other, "a loop of symbolic links"};
  struct stat link {};
  // lstat does not follow links, so it still finds a link whose target stat could not reach.
  // Testing this after ENOENT would report such a link as Missing.
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    return {PathKind::Other, "a symbolic link to a missing file"};
  if (cause == ENOENT || cause == ENOTDIR) return {PathKind::Missing, ""};
  return {PathKind::Unreadable, std::strerror(cause)};
}

int openRegularFile(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
    // Copied before close, which may change errno.
    const int cause = errno;
    if (descriptor >= 0) ::close(descriptor);
    throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(cause));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(descriptor);
    throw std::runtime_error("cannot read " + path.string() + ": it is " + kindOf(status.st_mode) +
                             ", not a regular file");
  }
  // Reads of a regular file never wait anyway; the flag was for what the open might have met.
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

}  // namespace vexo::common
