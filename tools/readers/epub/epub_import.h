// EPUB books (EPUB 2 and 3) as device text: the documents of the package's spine, in its order,
// read as HTML documents are (tools/readers/html/html_import.h), their notes after the text; the
// metadata describes the book. The archive keeps the limits of tools/files/zip_archive.h, and a
// book whose text is encrypted (DRM, listed in META-INF/encryption.xml) is refused, as is a damaged
// one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/files/byte_source.h"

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
