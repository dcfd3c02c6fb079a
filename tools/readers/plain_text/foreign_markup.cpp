/*
 * Recognises the source of a PostScript, LaTeX, troff or XML document by its opening bytes and
 * returns what it is with advice on converting it. foreignMarkupOf drops a byte order mark and
 * leading white space, then tries the formats in turn, XML last. An empty result lets the file go
 * on as an ordinary text.
 */
#include "tools/readers/plain_text/foreign_markup.h"

#include "common/ascii_case.h"

namespace vexo::tools {
namespace {

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':' || c == '.';
}

std::string_view withoutLeadingSpace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The first line that is neither empty nor a LaTeX comment.
std::string_view firstTeXLine(std::string_view text) {
  // Each turn drops white space and one comment line, so a preamble of comments is passed over. A
  // comment that runs past the end of the view gives an empty line.
  while (true) {
    text = withoutLeadingSpace(text);
    if (!text.starts_with('%')) return text;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
}

// The name of the root element of XML, or of what a DOCTYPE declares; empty when the start
// does not reach it.
std::string rootElementOf(std::string_view text) {
  // Each turn skips one processing instruction or comment: "<?xml version='1.0'?><!-- x --><book>"
  // takes two skips, then returns "book".
  while (true) {
    text = withoutLeadingSpace(text);
    if (!text.starts_with('<')) return {};
    std::string_view end = ">";
    if (text.starts_with("<?")) {
      end = "?>";
    } else if (text.starts_with("<!--")) {
      // A comment may hold '>' itself, so only its full end mark closes it.
      end = "-->";
    } else if (common::asciiLowered(text.substr(0, 9)) == "<!doctype") {
      std::string_view declared = withoutLeadingSpace(text.substr(9));
      std::size_t length = 0;
      while (length < declared.size() && isNameCharacter(declared[length])) ++length;
      return std::string(declared.substr(0, length));
    } else {
      std::size_t length = 1;
      while (length < text.size() && isNameCharacter(text[length])) ++length;
      return std::string(text.substr(1, length - 1));
    }
    const std::size_t at = text.find(end);
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + end.size());
  }
}

std::optional<ForeignMarkup> xmlOf(std::string_view text) {
  const bool declared =
      text.starts_with("<?xml") || common::asciiLowered(text.substr(0, 9)) == "<!doctype";
  // Text that merely opens with a tag is not claimed; it needs an XML declaration or a DOCTYPE.
  if (!declared) return std::nullopt;
  const std::string root = rootElementOf(text);
  // Drops a namespace prefix: "fb:FictionBook" gives "fictionbook". Without a colon, npos + 1
  // wraps to 0 and the whole name stays.
  const std::string local = common::asciiLowered(root.substr(root.rfind(':') + 1));
  // The ones the book tool reads, whose files their own rows recognise.
  if (local == "fictionbook" || local == "html") return std::nullopt;
  return ForeignMarkup{
      root.empty() ? "an XML document" : "an XML document of <" + root + "> elements",
      "the XML the book tool reads is FB2 and XHTML; convert it to EPUB, FB2 or HTML first"};
}

}  // namespace

std::optional<ForeignMarkup> foreignMarkupOf(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::string_view text = withoutLeadingSpace(start);
  // Tested on the unskipped text, because firstTeXLine would pass over this line as a comment.
  if (text.starts_with("%!PS")) {
    return ForeignMarkup{"a PostScript document",
                         "convert it to PDF first (ps2pdf BOOK.ps), or to text (ps2ascii)"};
  }
  const std::string_view tex = firstTeXLine(text);
  if (tex.starts_with("\\documentclass") || tex.starts_with("\\documentstyle")) {
    return ForeignMarkup{"a LaTeX source",
                         "convert it to EPUB first (pandoc -f latex BOOK -o BOOK.epub)"};
  }
  if (text.starts_with(".TH ") || text.starts_with(".\\\"") || text.starts_with("'\\\"")) {
    return ForeignMarkup{"the troff source of a manual page",
                         "format it as text first (man -l BOOK | col -b > BOOK.txt)"};
  }
  return xmlOf(text);
}

}  // namespace vexo::tools
