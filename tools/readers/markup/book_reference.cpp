/*
 * Resolves a link found in one book file to a path and fragment within the book. It is string work
 * only and opens no file, so the result may name one that does not exist. Links that lead outward
 * are refused first, then the fragment and query are cut off, and only then is the path decoded
 * and walked segment by segment.
 */
#include "tools/readers/markup/book_reference.h"

#include <vector>

namespace vexo::tools {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%"; a cut-off or non-hex escape such as "%4" or "%zz" is
    // kept as written, not rejected.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// "http:", "mailto:": letters, digits, "+", "-" or "." before the first ":", which comes before
// any "/".
bool hasScheme(std::string_view href) {
  const std::size_t colon = href.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = href[i];
    const bool schemeCharacter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!schemeCharacter) return false;
  }
  return true;
}

}  // namespace

std::optional<BookReference> resolveBookReference(std::string_view base, std::string_view href) {
  while (!href.empty() && (href.front() == ' ' || href.front() == '\t' || href.front() == '\n'))
    href.remove_prefix(1);
  while (!href.empty() && (href.back() == ' ' || href.back() == '\t' || href.back() == '\n'))
    href.remove_suffix(1);
  if (hasScheme(href) || href.starts_with('/')) return std::nullopt;
  BookReference reference;
  // Split before decoding, so that an escaped "%23" stays part of the file's name while a bare "#"
  // starts the fragment.
  const std::size_t hash = href.find('#');
  if (hash != std::string_view::npos) {
    reference.fragment = percentDecoded(href.substr(hash + 1));
    href = href.substr(0, hash);
  }
  href = href.substr(0, href.find('?'));
  if (href.empty()) {
    reference.path = std::string(base);
    return reference;
  }
  std::vector<std::string> segments;
  const std::size_t folderEnd = base.rfind('/');
  // "../notes.xhtml" against "OEBPS/text/ch1.xhtml" joins to "OEBPS/text/../notes.xhtml"; ".."
  // drops "text", which leaves "OEBPS/notes.xhtml".
  const std::string joined =
      (folderEnd == std::string_view::npos ? std::string()
                                           : std::string(base.substr(0, folderEnd + 1))) +
      percentDecoded(href);
  std::size_t at = 0;
  while (at <= joined.size()) {
    // After the last "/" the find gives npos, which the minimum turns into the length; `at` then
    // passes the end and the loop stops.
    const std::size_t end = std::min(joined.find('/', at), joined.size());
    const std::string segment = joined.substr(at, end - at);
    at = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  for (const std::string& segment : segments) {
    if (!reference.path.empty()) reference.path += '/';
    reference.path += segment;
  }
  if (reference.path.empty()) return std::nullopt;
  return reference;
}

}  // namespace vexo::tools
