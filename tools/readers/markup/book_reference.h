// References between the files of a book (an EPUB book's package and documents, an HTML file's
// own anchors): a relative URL resolved to the name of the file it points at and the fragment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexo::tools {

struct BookReference {
  std::string path;      // the file's name in the book: "OEBPS/text/notes.xhtml"
  std::string fragment;  // after "#", empty when none
};

// `href` resolved against the file `base` ("OEBPS/text/ch1.xhtml"): percent escapes decoded,
// "." and ".." segments applied, a query left out; "#n1" stays in `base`. Nothing for a
// reference that leaves the book: one with a scheme ("http:", "mailto:"), an absolute path, or
// ".." above the top.
std::optional<BookReference> resolveBookReference(std::string_view base, std::string_view href);

}  // namespace vexo::tools
