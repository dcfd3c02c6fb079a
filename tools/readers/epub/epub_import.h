// EPUB books (EPUB 2 and 3) as device text: the documents of the package's spine, in its order,
// read as HTML documents are (tools/readers/html/html_import.h), their notes after the text; the
// metadata describes the book. The archive keeps the limits of tools/files/zip_archive.h, and a
// book whose text is encrypted (DRM, listed in META-INF/encryption.xml) is refused, as is a damaged
// one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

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

// The reader of an EPUB book (tools/readers/book_reader.h). Its documents are read in the
// encodings they declare or show, whatever is forced.
BookReading readEpub(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                     const ProgressCallback& progress);

// A zip archive whose first entry is EPUB's stored "mimetype" is an EPUB book, whatever its name.
Recognition recogniseEpub(std::string_view start);

}  // namespace vexo::tools
