// HTML and XHTML documents as device text: an HTML file, or the documents of an EPUB book in
// reading order. Each is read in pieces with libxml2's HTML parser
// (tools/readers/markup/html_parser.h) in its own encoding (tools/readers/markup/markup_encoding.h)
// and laid out by the block walk FB2 books use too (tools/device_text/block_walk.h): headings,
// paragraphs, lists, tables, block quotes, verse lines broken by <br>, preformatted text. The head,
// images, styles, scripts, page-break markers and hidden elements are left out; documents are set
// apart from each other by an empty line.
//
// Notes come out of the text and follow it under one heading, each opened by its marker: the
// elements marked as footnotes or endnotes (epub:type "footnote", "endnote", "rearnote" or
// "note", role "doc-footnote" or "doc-endnote", and what the containers marked "footnotes",
// "endnotes" or "rearnotes" hold), and whole notes documents: those that references in earlier
// documents point into, a reference being a link marked "noteref" or a link whose text is a
// number, standing after text. References become markers where they stand ("[1]").
//
// Each document is read up to four times: for its encoding when it declares none, for where its
// notes and references are, for the text, and for its notes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/encodings/encoding_detection.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

namespace vexo::tools {

struct MarkupDocument {
  std::string path;  // its name in the book, to which links are resolved ("OEBPS/ch1.xhtml")
  SourceOpener open;
  std::uint64_t size;
};

struct MarkupImport {
  // The first document's <title> and <meta name="author" content="...">.
  BookDescription description;
  std::uint64_t notes = 0;  // notes kept
  std::string encoding;     // how the first document was decoded, for messages
};

// Writes the documents' text in order, then their notes, and finishes the writer. `forced`
// (--encoding) overrides what the documents say. Throws ImportError naming `name` when a
// document nests elements too deep or is no text at all.
MarkupImport importMarkupDocuments(const std::vector<MarkupDocument>& documents,
                                   const std::optional<TextEncoding>& forced,
                                   const std::string& name, DeviceTextWriter& writer,
                                   const ProgressCallback& progress);

// The reader of an HTML or XHTML file (tools/readers/book_reader.h). Its file's name gives the
// author when the document names none.
BookReading readHtml(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                     const ProgressCallback& progress);

// A document that begins with markup and holds an <html> element or its DOCTYPE is likely HTML.
Recognition recogniseHtml(std::string_view start);

}  // namespace vexo::tools
