/*
 * Wraps libxml2's pull reader so that callers see only starts, ends and text. libxml2 asks
 * readInput() for bytes, which come from the source through the attribute counter, while
 * recordError() keeps the first parse error. Neither callback throws through the C code: each
 * leaves its finding in the object, and next() raises it after the reader returns. Names and
 * attributes are those of the reader's current node, so they must be asked for before the next
 * call of next().
 */
#include "tools/readers/office/office_xml.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <charconv>

#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/readers/markup/libxml_setup.h"

namespace vexo::tools {
namespace {

std::string_view viewOf(const xmlChar* value) {
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

// Warnings are ignored, and only the first error is kept, as later ones often just follow from it.
void recordError(void* context, xmlErrorPtr error) {
  auto& first = *static_cast<std::optional<std::string>*>(context);
  if (!error || error->level < XML_ERR_ERROR || first) return;
  std::string message = error->message ? error->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // A message of several lines ("... indicate encoding !\nBytes: ...") goes on one.
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  first = "line " + std::to_string(error->line) + ": " + message;
}

}  // namespace

OfficeXml::OfficeXml(ByteSource& source, std::string name)
    : source_(source), name_(std::move(name)), attributes_(kMaxElementAttributes) {
  initialiseLibxml();
  // Entities are never substituted, and libxml2 keeps its own limits (no XML_PARSE_HUGE).
  reader_ = xmlReaderForIO(readInput, nullptr, this, nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOCDATA);
  if (!reader_) throw std::runtime_error("cannot start the XML reader");
  // libxml2 now holds the addresses of this object and of xmlError_, so the object must stay where
  // it was built.
  xmlTextReaderSetStructuredErrorHandler(reader_, recordError, &xmlError_);
}

OfficeXml::~OfficeXml() { xmlFreeTextReader(reader_); }

// To libxml2, 0 means the end of the input and -1 a failed read.
int OfficeXml::readInput(void* context, char* buffer, int length) {
  auto* self = static_cast<OfficeXml*>(context);
  // A tag past the attribute limit ends the input there: the parse stops at once.
  if (length <= 0 || self->attributes_.exceeded()) return 0;
  try {
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(buffer),
                                        static_cast<std::size_t>(length));
    const std::size_t got = self->source_.read(bytes);
    return static_cast<int>(self->attributes_.pass(bytes.first(got)));
  } catch (...) {
    // Exceptions must not cross libxml2's C frames: kept, and raised once the reader gives up.
    self->inputError_ = std::current_exception();
    return -1;
  }
}

void OfficeXml::fail(const std::string& what) const { throw ImportError(name_ + " " + what); }

bool OfficeXml::next() {
  // libxml2 reports no end for an empty element, so it is made up here. The reader has not moved,
  // and is() still tells the same element.
  if (endPending_) {
    endPending_ = false;
    event_ = XmlEvent::End;
    --depth_;
    return true;
  }
  for (;;) {
    const int status = xmlTextReaderRead(reader_);
    // The order matters: a failed source or an input cut at the attribute limit can also look like
    // broken XML, so the real cause is raised first.
    if (inputError_) std::rethrow_exception(inputError_);
    if (attributes_.exceeded()) {
      fail("has an element with more than " + std::to_string(kMaxElementAttributes) +
           " attributes, which no document has; it cannot be added");
    }
    // A recorded error refuses the part even where the reader itself could go on.
    if (status < 0 || xmlError_) {
      fail("is damaged: it is not well-formed XML (" + xmlError_.value_or("the parser gave up") +
           ")");
    }
    if (status == 0) {
      if (!sawRoot_) fail("is damaged: it holds no XML element");
      return false;
    }
    switch (xmlTextReaderNodeType(reader_)) {
      case XML_READER_TYPE_ELEMENT:
        // Tested before counting, so exactly kMaxElementDepth open elements are still accepted.
        if (depth_ >= kMaxElementDepth) {
          fail("nests elements more than " + std::to_string(kMaxElementDepth) +
               " deep, which no document does; it cannot be added");
        }
        sawRoot_ = true;
        event_ = XmlEvent::Start;
        ++depth_;
        endPending_ = xmlTextReaderIsEmptyElement(reader_) == 1;
        return true;
      case XML_READER_TYPE_END_ELEMENT:
        event_ = XmlEvent::End;
        --depth_;
        return true;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
      // White space is passed on as text, since a space between two inline elements separates
      // words; callers drop what they do not need.
      case XML_READER_TYPE_WHITESPACE:
        event_ = XmlEvent::Text;
        return true;
      // Comments, processing instructions and the like give no event, and the loop reads on.
      default:
        break;
    }
  }
}

bool OfficeXml::is(std::string_view namespaceUri, std::string_view localName) const {
  return this->localName() == localName && this->namespaceUri() == namespaceUri;
}

std::string_view OfficeXml::localName() const {
  return viewOf(xmlTextReaderConstLocalName(reader_));
}

std::string_view OfficeXml::namespaceUri() const {
  return viewOf(xmlTextReaderConstNamespaceUri(reader_));
}

std::optional<std::string> OfficeXml::attribute(std::string_view namespaceUri,
                                                std::string_view localName) const {
  // The views need not end in a null character, which libxml2's C strings require.
  const std::string local(localName);
  const std::string uri(namespaceUri);
  xmlChar* value =
      uri.empty()
          ? xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(local.c_str()))
          : xmlTextReaderGetAttributeNs(reader_, reinterpret_cast<const xmlChar*>(local.c_str()),
                                        reinterpret_cast<const xmlChar*>(uri.c_str()));
  // A missing attribute gives nothing, while one that is present but empty gives an empty string;
  // callers tell the two apart.
  if (!value) return std::nullopt;
  std::string result(viewOf(value));
  // libxml2 hands over a copy of the value, which must be released with its own function.
  xmlFree(value);
  return result;
}

std::optional<std::int64_t> decimalOf(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
  // The whole value must be a number that fits: "12" gives 12, while "12pt", "+3", an empty value
  // and one out of range give nothing.
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return number;
}

// The characters belong to the reader and last only until the next call of next(), so copy them to
// keep them.
std::string_view OfficeXml::text() const { return viewOf(xmlTextReaderConstValue(reader_)); }

}  // namespace vexo::tools
