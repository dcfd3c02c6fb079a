// What a file holds, as its first bytes say, whatever its name: Debian's libmagic (the library
// of file(1)) reads them. Used to tell a user that the "book" they gave is a PNG image, a PDF
// document or a gzip archive, rather than to report what a parser made of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vexo::tools {

struct FileKind {
  std::string mimeType;     // "image/png", "text/plain", "application/zip"
  std::string description;  // "PNG image data", up to the first comma of what file(1) says
  bool text = false;        // characters, as a book is, rather than data of some format
};

// The kind of a regular file's content; nullopt when it cannot be told: libmagic recognizes no
// format (random bytes, an empty file), the file cannot be read, or its database is missing.
std::optional<FileKind> fileKindOf(const std::filesystem::path& path);
// The same, the description (a second look at the file, as costly as the first) only when
// `needsDescription` asks for it of the kind told without one.
std::optional<FileKind> fileKindOf(const std::filesystem::path& path,
                                   const std::function<bool(const FileKind&)>& needsDescription);

// "; it holds PNG image data" when the kind can be told, else nothing: the end of a message that
// says a file is not what it should be.
std::string whatItHolds(const std::filesystem::path& path);

}  // namespace vexo::tools
