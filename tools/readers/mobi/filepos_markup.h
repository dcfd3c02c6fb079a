// The one markup document of an older MOBI book, made into documents the HTML reader takes as it
// takes an EPUB book's (tools/readers/html/html_import.h). The book marks its pages and links only
// by byte positions: each position a link leads to (filepos=0000001644) gets an empty anchor
// (<a id="0000001644"></a>) and the link becomes href="#0000001644". Then:
// - the markup is cut into documents at the book's page breaks (<mbp:pagebreak/>), which stand
//   where its chapters begin, and each link is made to name the document its anchor went to;
// - an anchor that a note's marker links to ("1", "[2]", "*", after text) opens a block marked
//   as a footnote, which ends where the next such anchor or the document does, since nothing in
//   the markup says where a note ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/readers/mobi/mobi_book.h"

namespace vexo::tools {

std::vector<MobiMarkup> fileposDocuments(std::string markup);

}  // namespace vexo::tools
