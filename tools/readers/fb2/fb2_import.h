// FB2 books as device text, parsed in one streaming pass with libxml2's reader, so a book of any
// size passes through bounded memory. The network, external entities and DTDs stay off; libxml2's
// own limits on entity expansion and text size stay on, and elements nested deeper than
// kMaxElementDepth are refused.
//
// The body becomes paragraphs: one per <p>, verse line (<v>), subtitle and text author; titles,
// epigraphs, poems, stanzas, citations and sections set apart by empty lines
// (tools/device_text/block_walk.h). Binaries are left out; other markup keeps just its text. The
// notes' bodies (name="notes" or "comments") follow the text under one heading, each note opened by
// its marker; a note's references (type="note", or a link within the book whose text is a number)
// are markers where they stand. Each section's start is marked in the writer as a chapter's.
#pragma once

#include <string>
#include <string_view>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

namespace vexo::tools {

struct Fb2Import {
  BookDescription description;  // from <title-info>
  std::uint64_t notes = 0;      // notes kept
};

// Writes the body and finishes the writer. `size` is the source's length for progress (0 when
// unknown); `encoding`, as libxml2 names it, overrides the one the document declares. Throws
// ImportError naming `name` when the XML is not well-formed, is no FB2 book or goes past a limit.
Fb2Import importFb2(ByteSource& source, const std::string& name, std::uint64_t size,
                    DeviceTextWriter& writer, const ProgressCallback& progress,
                    const char* encoding = nullptr);

// The reader of an FB2 file (tools/readers/book_reader.h). The book is read in the encoding forced,
// or in the one its bytes show when they contradict what it declares
// (tools/readers/markup/markup_encoding.h).
BookReading readFb2(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress);

// XML whose root is a FictionBook is likely an FB2 book.
Recognition recogniseFb2(std::string_view start);

}  // namespace vexo::tools
