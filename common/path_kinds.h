// What a path names, told without opening it. The files that the book tool and the simulated
// handheld read must be regular files: opening a FIFO waits for a writer forever, a device may
// give anything, and a symbolic link to nothing or a loop of links is no file at all, so readers
// skip or refuse them by what they are rather than open them.
#pragma once

#include <filesystem>
#include <string>

namespace vexo::common {

enum class PathKind {
  Missing,      // no such name
  RegularFile,  // a file, or a link to one
  Other,        // a FIFO, socket, device or folder, a link to nothing or a loop of links
  Unreadable,   // it cannot be told, as when a folder on the way may not be searched
};

struct PathDescription {
  PathKind kind;
  // For Other, what the path names: "a FIFO", "a socket", "a character device", "a block
  // device", "a folder", "a symbolic link to a missing file", "a loop of symbolic links". For
  // Unreadable, why it cannot be told.
  std::string what;
};

PathDescription describePath(const std::filesystem::path& path);

// Opens a regular file to read and returns its descriptor. The open does not wait (O_NONBLOCK),
// so that a FIFO put in the file's place since it was described cannot block it, and the file
// is checked with fstat. Throws std::runtime_error naming the file when it cannot be opened or
// is no regular file.
int openRegularFile(const std::filesystem::path& path);

}  // namespace vexo::common
