// A book packed in a zip archive or compressed whole (gzip, bzip2, xz), unpacked to a scratch
// file named as the book is within, so that it is then read as any book file is: by its own name
// and bytes. The zip archive's limits (zip_archive.h) and the compressed file's
// (compressed_file.h) hold while it is unpacked.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tools/files/byte_source.h"

namespace vexo::tools {

// The endings (lowercase, with their dot) that tell which of an archive's files is its book.
struct BookEndings {
  std::span<const std::string_view> books;  // of every book the tool reads
  // Of those, the ones a text goes by: a text beside another book is its readme.
  std::span<const std::string_view> texts;
};

struct UnpackedBook {
  std::filesystem::path file;  // in the scratch folder
  std::string name;            // its name within the archive: "books/b.fb2"
  std::string packing;         // what it was packed in, for add's line: "a zip archive"
};

// The one book in the archive: the one file named as a book, else the one such file that is no
// text. Throws ImportError naming the archive when it is no readable
// zip archive, holds no book or several, or the book cannot be unpacked within the limits.
UnpackedBook unpackZippedBook(const std::filesystem::path& archive, const BookEndings& endings,
                              const std::filesystem::path& scratchFolder,
                              const ProgressCallback& progress);

// The file a gzip, bzip2 or xz file unpacks to, named as it is without its ending (.gz, .bz2,
// .xz). Throws as unpackCompressedFile does.
UnpackedBook unpackCompressedBook(const std::filesystem::path& file,
                                  const std::filesystem::path& scratchFolder,
                                  const ProgressCallback& progress);

}  // namespace vexo::tools
