// The XML parts of office documents (DOCX's word/document.xml, ODT's content.xml) read in one
// streaming pass with libxml2's reader, as events pulled one at a time, so that a document of any
// size passes through bounded memory. Elements are told by namespace and local name, whatever
// prefixes a producer chose. The network, external entities and DTDs stay off; elements nested
// deeper than kMaxElementDepth or with more than kMaxElementAttributes attributes are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/files/byte_source.h"
#include "tools/readers/fb2/xml_attribute_counter.h"

struct _xmlTextReader;

namespace vexo::tools {

enum class XmlEvent { Start, End, Text };

class OfficeXml {
 public:
  // `name` names the part in messages: "book.docx (word/document.xml)".
  OfficeXml(ByteSource& source, std::string name);
  ~OfficeXml();
  OfficeXml(const OfficeXml&) = delete;
  OfficeXml& operator=(const OfficeXml&) = delete;

  // The next event: false at the document's end. An empty element gives a start and an end.
  // Throws ImportError naming the part when it is not well-formed XML or goes past a limit.
  bool next();

  XmlEvent event() const { return event_; }
  // The element of a start or an end event.
  bool is(std::string_view namespaceUri, std::string_view localName) const;
  std::string_view localName() const;
  std::string_view namespaceUri() const;
  // An attribute of the element just started; a namespace of "" for one without a prefix.
  std::optional<std::string> attribute(std::string_view namespaceUri,
                                       std::string_view localName) const;
  // The characters of a text event, UTF-8.
  std::string_view text() const;
  const std::string& name() const { return name_; }

 private:
  static int readInput(void* context, char* buffer, int length);
  [[noreturn]] void fail(const std::string& what) const;

  ByteSource& source_;
  std::string name_;
  XmlAttributeCounter attributes_;
  std::exception_ptr inputError_;
  std::optional<std::string> xmlError_;
  _xmlTextReader* reader_ = nullptr;
  XmlEvent event_ = XmlEvent::Text;
  bool endPending_ = false;  // the empty element just started ends next
  int depth_ = 0;
  bool sawRoot_ = false;
};

// A decimal attribute value, or nothing when it is none.
std::optional<std::int64_t> decimalOf(const std::optional<std::string>& value);

}  // namespace vexo::tools
