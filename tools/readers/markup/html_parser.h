// HTML read in pieces with libxml2's HTML parser, which resolves entities (&nbsp;, &mdash;) and
// repairs markup as browsers do: unclosed paragraphs and list items, stray end tags, XHTML's
// empty elements. Nothing is fetched from the network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/files/byte_source.h"

namespace vexo::tools {

// An element's attributes as the parser hands them over; names are lowercase ("epub:type").
class HtmlAttributes {
 public:
  explicit HtmlAttributes(const unsigned char* const* pairs) : pairs_(pairs) {}
  std::optional<std::string_view> value(std::string_view name) const;

 private:
  const unsigned char* const* pairs_;  // name, value, name, value, ..., null
};

class HtmlHandler {
 public:
  virtual ~HtmlHandler() = default;
  // Element names are lowercase; every start has its end, the parser closing what the markup
  // leaves open.
  virtual void startElement(std::string_view name, const HtmlAttributes& attributes) = 0;
  virtual void endElement(std::string_view name) = 0;
  // Text in UTF-8 as the parser made it from the encoding it was given: malformed where the
  // bytes were not in that encoding.
  virtual void characters(std::string_view utf8) = 0;
};

// Parses the source in `encoding`, a name iconv knows ("UTF-8", "windows-1251"), after leaving
// out its first `skipBytes` (a byte order mark). An exception from the source or the handler
// stops the parse and is raised again. Throws std::invalid_argument for an unknown encoding.
void parseHtml(ByteSource& source, const std::string& encoding, std::size_t skipBytes,
               HtmlHandler& handler);

// Whether libxml2 can read text in this encoding.
bool isKnownEncoding(const std::string& encoding);

}  // namespace vexo::tools
