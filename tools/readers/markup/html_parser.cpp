#include "tools/readers/markup/html_parser.h"

#include <libxml/HTMLparser.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "tools/readers/markup/libxml_setup.h"

namespace vexo::tools {
namespace {

std::string_view text(const xmlChar* value) {
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

// Feeds the parser from the source and hands its events to the handler. An exception is kept,
// for it must not cross libxml2's C frames, and the parser is stopped.
struct Session {
  HtmlHandler& handler;
  ByteSource& source;
  std::size_t toSkip;  // bytes of the start still to leave out
  htmlParserCtxtPtr context;
  std::exception_ptr error;

  template <typename Call>
  void guarded(Call&& call) {
    if (error) return;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
      xmlStopParser(context);
    }
  }
};

// The parser hands its own context to the callbacks; the session rides in its user field.
Session& sessionOf(void* context) {
  return *static_cast<Session*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

int readInput(void* context, char* buffer, int length) {
  auto& session = *static_cast<Session*>(context);
  if (length <= 0 || session.error) return 0;
  try {
    for (;;) {
      const std::size_t got = session.source.read(
          std::span(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)));
      const std::size_t skipped = std::min(session.toSkip, got);
      session.toSkip -= skipped;
      if (got == 0 || got > skipped) {
        std::memmove(buffer, buffer + skipped, got - skipped);
        return static_cast<int>(got - skipped);
      }
    }
  } catch (...) {
    session.error = std::current_exception();
    return -1;
  }
}

void startElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  Session& session = sessionOf(context);
  session.guarded([&] { session.handler.startElement(text(name), HtmlAttributes(attributes)); });
}

void endElement(void* context, const xmlChar* name) {
  Session& session = sessionOf(context);
  session.guarded([&] { session.handler.endElement(text(name)); });
}

void characters(void* context, const xmlChar* characters, int length) {
  Session& session = sessionOf(context);
  if (length <= 0) return;
  session.guarded([&] {
    session.handler.characters(std::string_view(reinterpret_cast<const char*>(characters),
                                                static_cast<std::size_t>(length)));
  });
}

// Markup errors are repaired, not reported.
void ignoreError(void*, xmlErrorPtr) {}

struct ContextFreer {
  void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

}  // namespace

std::optional<std::string_view> HtmlAttributes::value(std::string_view name) const {
  if (!pairs_) return std::nullopt;
  for (const unsigned char* const* pair = pairs_; pair[0]; pair += 2) {
    if (text(pair[0]) == name) return text(pair[1]);
  }
  return std::nullopt;
}

bool isKnownEncoding(const std::string& encoding) {
  initialiseLibxml();
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
  if (!handler) return false;
  xmlCharEncCloseFunc(handler);
  return true;
}

void parseHtml(ByteSource& source, const std::string& encoding, std::size_t skipBytes,
               HtmlHandler& handler) {
  if (!isKnownEncoding(encoding))
    throw std::invalid_argument("libxml2 cannot read the encoding " + encoding);
  const std::unique_ptr<htmlParserCtxt, ContextFreer> context(htmlNewParserCtxt());
  if (!context) throw std::runtime_error("cannot start the HTML parser");
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = startElement;
  sax.endElement = endElement;
  sax.characters = characters;
  sax.ignorableWhitespace = characters;
  sax.cdataBlock = characters;
  sax.serror = ignoreError;
  std::memcpy(context->sax, &sax, sizeof sax);
  Session session{handler, source, skipBytes, context.get(), nullptr};
  context->_private = &session;
  // The parser pulls its input, letting go of what it has parsed. The encoding is ours to choose:
  // a <meta> naming another does not switch it midway.
  const xmlDocPtr tree = htmlCtxtReadIO(
      context.get(), readInput, nullptr, &session, nullptr, encoding.c_str(),
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC);
  if (tree) xmlFreeDoc(tree);
  if (session.error) std::rethrow_exception(session.error);
}

}  // namespace vexo::tools
