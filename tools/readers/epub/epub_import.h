// EPUB books (EPUB 2 and 3) as device text: the documents of the package's spine, in its order,
// read as HTML documents are (tools/html_import.h), their notes after the text; the metadata
// describes the book. The archive keeps the limits of tools/zip_archive.h, and a book whose text
// is encrypted (DRM, listed in META-INF/encryption.xml) is refused, as is a damaged one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/book_description.h"
#include "tools/byte_source.h"
#include "tools/device_text.h"

namespace vexo::tools {

struct EpubImport {
  std::string version;  // "2", "3"
  BookDescription description;
  std::uint64_t notes = 0;
};

// Writes the book's text and finishes the writer. Throws ImportError naming the file when it is
// no readable EPUB book.
EpubImport importEpub(const std::filesystem::path& path, DeviceTextWriter& writer,
                      const ProgressCallback& progress);

}  // namespace vexo::tools
