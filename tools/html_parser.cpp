/*
 * Feeds a byte source through libxml2's push HTML parser and passes elements and text to an
 * HtmlHandler. parseHtml sets up the parser and pushes chunks; the C callbacks receive the Session
 * as their context and reach the handler through guarded(). An exception from the handler ends the
 * reading loop and is rethrown by parseHtml, once no libxml2 frame is on the stack.
 */
#include "tools/html_parser.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tools/libxml_setup.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// A null pointer becomes an empty view. The view borrows libxml2's memory, so a handler that keeps
// the text must copy it.
std::string_view text(const xmlChar* value) {
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

// Hands the parser's events to the handler; an exception is kept, for it must not cross
// libxml2's C frames, and the parser is stopped.
struct Session {
  HtmlHandler& handler;
  htmlParserCtxtPtr context = nullptr;
  std::exception_ptr error;

  template <typename Call>
  void guarded(Call&& call) {
    // Events that still arrive after an exception are dropped, so the first exception is the one
    // rethrown.
    if (error) return;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
      xmlStopParser(context);
    }
  }
};

void startElement(void* context, const xmlChar* name, const xmlChar** attributes) {
  auto* session = static_cast<Session*>(context);
  session->guarded([&] { session->handler.startElement(text(name), HtmlAttributes(attributes)); });
}

void endElement(void* context, const xmlChar* name) {
  auto* session = static_cast<Session*>(context);
  session->guarded([&] { session->handler.endElement(text(name)); });
}

void characters(void* context, const xmlChar* characters, int length) {
  auto* session = static_cast<Session*>(context);
  // A negative length would turn into a huge size_t below.
  if (length <= 0) return;
  session->guarded([&] {
    session->handler.characters(std::string_view(reinterpret_cast<const char*>(characters),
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
  // The array alternates names and values and ends with a null name. An attribute without a value
  // gives an empty view, while an absent one gives nullopt.
  for (const unsigned char* const* pair = pairs_; pair[0]; pair += 2) {
    if (text(pair[0]) == name) return text(pair[1]);
  }
  return std::nullopt;
}

bool isKnownEncoding(const std::string& encoding) {
  initialiseLibxml();
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
  if (!handler) return false;
  // The lookup may have allocated the handler, so it is released even though only its existence
  // matters.
  xmlCharEncCloseFunc(handler);
  return true;
}

void parseHtml(ByteSource& source, const std::string& encoding, std::size_t skipBytes,
               HtmlHandler& handler) {
  initialiseLibxml();
  xmlCharEncodingHandlerPtr decoder = xmlFindCharEncodingHandler(encoding.c_str());
  if (!decoder) throw std::invalid_argument("libxml2 cannot read the encoding " + encoding);

  htmlSAXHandler sax;
  // Callbacks left null are not called, so comments, for one, never reach the handler.
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = startElement;
  sax.endElement = endElement;
  sax.characters = characters;
  // Whitespace and CDATA blocks go the same way as text, so the handler sees them all as
  // characters.
  sax.ignorableWhitespace = characters;
  sax.cdataBlock = characters;
  sax.serror = ignoreError;
  Session session{handler, nullptr, nullptr};
  const std::unique_ptr<htmlParserCtxt, ContextFreer> context(
      htmlCreatePushParserCtxt(&sax, &session, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE));
  if (!context) {
    // Nothing owns the decoder until xmlSwitchToEncoding takes it, so this path closes it by hand.
    xmlCharEncCloseFunc(decoder);
    throw std::runtime_error("cannot start the HTML parser");
  }
  // The context is created with the session's address, so the pointer back can only be set now;
  // guarded() needs it before the first chunk is parsed.
  session.context = context.get();
  // The encoding is ours to choose: a <meta> naming another does not switch it midway.
  htmlCtxtUseOptions(context.get(), HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_IGNORE_ENC);
  xmlSwitchToEncoding(context.get(), decoder);

  std::vector<std::uint8_t> buffer(kChunk);
  std::size_t toSkip = skipBytes;
  while (!session.error) {
    const std::size_t got = source.read(buffer);
    if (got == 0) break;
    // The skip may span several reads: with 3 bytes to skip and a first read of 2, both are
    // dropped and 1 is left for the next.
    const std::size_t skipped = std::min(toSkip, got);
    toSkip -= skipped;
    if (got == skipped) continue;
    htmlParseChunk(context.get(), reinterpret_cast<const char*>(buffer.data() + skipped),
                   static_cast<int>(got - skipped), 0);
  }
  // The terminating call lets the parser finish what is still open, which can call the handler
  // again; hence the error is checked once more after it.
  if (!session.error) htmlParseChunk(context.get(), nullptr, 0, 1);
  if (session.error) std::rethrow_exception(session.error);
}

}  // namespace vexo::tools
