// ODT documents (OpenDocument text, as LibreOffice, OpenOffice and pandoc write it) as device
// text: content.xml's text (tools/readers/office/odt_text.h) with its styles' headings, then its
// footnotes and endnotes under one heading; the title and author from meta.xml. The archive keeps
// the limits of tools/files/zip_archive.h, and a damaged one, or another OpenDocument kind (a
// spreadsheet, a presentation), is refused saying so.
#pragma once

#include <string_view>

#include "tools/readers/book_reader.h"

namespace vexo::tools {

BookReading readOdt(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress);

// A zip archive whose first entry is OpenDocument's stored "mimetype" is an ODT document,
// whatever its name; the reader refuses the kinds other than texts and text templates by name.
Recognition recogniseOdt(std::string_view start);

}  // namespace vexo::tools
