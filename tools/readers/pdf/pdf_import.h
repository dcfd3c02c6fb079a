// PDF documents with a text layer, read with poppler: each page's words made lines
// (pdf_lines.h), its running heads, feet and page numbers left out (page_furniture.h), the lines
// made paragraphs and headings with hyphenated words joined (pdf_paragraphs.h). The title and
// authors come from the document's information dictionary, else from its XMP metadata. A PDF
// without text (pages scanned as images) and an encrypted one are refused, saying what to do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

namespace vexo::tools {

struct PdfImport {
  BookDescription description;
  int pages = 0;
};

// Writes the text of the PDF held in `file` and finishes the writer. Throws ImportError naming
// `name` when poppler cannot read it, it is encrypted, or it holds no text.
PdfImport importPdf(std::span<const std::uint8_t> file, const std::string& name,
                    DeviceTextWriter& writer, const ProgressCallback& progress);

// The reader of a PDF file (tools/readers/book_reader.h); progress is counted in pages.
BookReading readPdf(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress);

// A file whose first KiB holds "%PDF-" is a PDF, whatever its name.
Recognition recognisePdf(std::string_view start);

}  // namespace vexo::tools
