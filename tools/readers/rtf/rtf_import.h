// RTF documents as device text, read by a reader of our own (rtf_pass.h), as word processors and
// converters write them: paragraphs, headings (by outline level or a heading style) as chapters,
// line breaks, tables laid out as an EPUB book's are, list items with their numbers, and
// footnotes and endnotes as notes under one heading, their references marked where they stand.
// \info's title and author describe the book. Pictures, objects, the font, color and style
// tables, headers and footers, field codes, hidden text and unknown \* destinations are left out.
// The document is read in pieces, twice when it has notes, so its size does not matter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/encodings/text_encoding.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

namespace vexo::tools {

struct RtfImport {
  BookDescription description;  // \info's title and author
  std::uint64_t notes = 0;      // notes kept
  bool cutShort = false;        // the document ends before its groups do: read to where it goes
};

// Writes the document's text, then its notes, and finishes the writer. `forced` (--encoding)
// reads every \'hh in that code page, whatever the document says. Throws ImportError naming
// `name` when it is no RTF document, nests groups past the limit, or has no text.
RtfImport importRtf(const SourceOpener& open, std::uint64_t size,
                    const std::optional<TextEncoding>& forced, const std::string& name,
                    DeviceTextWriter& writer, const ProgressCallback& progress);

// The reader of an RTF file (tools/readers/book_reader.h). Its file's name gives the author when
// the document names none.
BookReading readRtf(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress);

// A file that begins with "{\rtf" is RTF, whatever its name.
Recognition recogniseRtf(std::string_view start);

}  // namespace vexo::tools
