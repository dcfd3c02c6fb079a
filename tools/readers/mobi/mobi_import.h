// Mobipocket books as device text: MOBI, AZW and AZW3 (KF8), PRC, and Palm DOC texts (.pdb), read
// with libmobi (tools/readers/mobi/mobi_book.h). The text libmobi rebuilds goes through the HTML
// reader (tools/readers/html/html_import.h) as an EPUB book's documents do: a KF8 book's parts in
// reading order, an older book's markup cut at its page breaks with its notes found by the
// positions its markers link to (tools/readers/mobi/filepos_markup.h). A Palm DOC text is plain
// text; a Print Replica book (AZW4) is the PDF it holds. The EXTH metadata describes the book.
// An encrypted book (DRM) is refused, as are Palm databases of other kinds.
#pragma once

#include <string_view>

#include "tools/readers/book_reader.h"

namespace vexo::tools {

// The reader of a Mobipocket book (tools/readers/book_reader.h).
BookReading readMobi(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                     const ProgressCallback& progress);

// A Palm database whose type and creator are a Mobipocket book's ("BOOKMOBI") or a Palm DOC
// text's ("TEXtREAd") is one, whatever its name.
Recognition recogniseMobi(std::string_view start);

}  // namespace vexo::tools
