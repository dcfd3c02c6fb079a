// DOCX documents (Word 2007 and later, and what LibreOffice, Google Docs and pandoc save as
// Word) as device text: the main document's text (tools/readers/office/docx_text.h) with its
// styles' headings and lists, then its footnotes and endnotes under one heading; the title and
// authors from docProps/core.xml. The archive keeps the limits of tools/files/zip_archive.h, and
// a damaged one, or an Office package that holds no Word document (a workbook, a presentation),
// is refused saying so.
#pragma once

#include <string_view>

#include "tools/readers/book_reader.h"

namespace vexo::tools {

BookReading readDocx(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                     const ProgressCallback& progress);

// A zip archive whose first entry is an Office package's ([Content_Types].xml, _rels/.rels, or a
// part in word/) is a DOCX document, whatever its name: which one of the Office packages it is,
// the reader tells, refusing workbooks and presentations by name.
Recognition recogniseDocx(std::string_view start);

}  // namespace vexo::tools
