#include "tools/fb2_import.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/utf8.h"
#include "tools/import_error.h"
#include "tools/input_limits.h"
#include "tools/xml_attribute_counter.h"

namespace vexo::tools {
namespace {

// Metadata fields longer than this are cut: they end up on 19-byte lines anyway.
constexpr std::size_t kFieldLimit = 1024;

enum class Element {
  Other,  // inline markup and anything unknown: its text counts
  FictionBook,
  Description,
  TitleInfo,
  BookTitle,
  Author,
  FirstName,
  MiddleName,
  LastName,
  Nickname,
  Sequence,
  Date,
  Body,
  Section,
  Title,
  Subtitle,
  Epigraph,
  Annotation,
  Poem,
  Stanza,
  Verse,
  Cite,
  Paragraph,
  TextAuthor,
  EmptyLine,
  Link,
  Binary,
  TableRow,
  TableCell,
};

struct NamedElement {
  std::string_view name;
  Element element;
};

// Names match exactly, case included. Since src-title-info is not listed, it counts as Other, and
// the title and authors inside it do not reach the description.
constexpr NamedElement kElements[] = {
    {"FictionBook", Element::FictionBook},
    {"description", Element::Description},
    {"title-info", Element::TitleInfo},
    {"book-title", Element::BookTitle},
    {"author", Element::Author},
    {"first-name", Element::FirstName},
    {"middle-name", Element::MiddleName},
    {"last-name", Element::LastName},
    {"nickname", Element::Nickname},
    {"sequence", Element::Sequence},
    {"date", Element::Date},
    {"body", Element::Body},
    {"section", Element::Section},
    {"title", Element::Title},
    {"subtitle", Element::Subtitle},
    {"epigraph", Element::Epigraph},
    {"annotation", Element::Annotation},
    {"poem", Element::Poem},
    {"stanza", Element::Stanza},
    {"v", Element::Verse},
    {"cite", Element::Cite},
    {"p", Element::Paragraph},
    {"text-author", Element::TextAuthor},
    {"empty-line", Element::EmptyLine},
    {"a", Element::Link},
    {"binary", Element::Binary},
    {"tr", Element::TableRow},
    {"td", Element::TableCell},
    {"th", Element::TableCell},
};

Element elementNamed(std::string_view name) {
  for (const NamedElement& entry : kElements) {
    if (entry.name == name) return entry.element;
  }
  return Element::Other;
}

// Blocks that are set apart by empty lines, and blocks that are paragraphs of their own.
bool isSetApart(Element e) {
  return e == Element::Body || e == Element::Section || e == Element::Title ||
         e == Element::Subtitle || e == Element::Epigraph || e == Element::Annotation ||
         e == Element::Poem || e == Element::Stanza || e == Element::Cite;
}
bool isParagraph(Element e) {
  return e == Element::Paragraph || e == Element::Verse || e == Element::TextAuthor ||
         e == Element::TableRow || e == Element::Date;
}

std::string_view text(const xmlChar* value) {
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

// The value of an attribute without a prefix, from the parser's list of (local name, prefix, URI,
// value, end of value) for each.
std::string attribute(int count, const xmlChar** attributes, std::string_view name) {
  for (int i = 0; i < count; ++i) {
    const xmlChar** entry = attributes + 5 * i;
    if (entry[1] == nullptr && text(entry[0]) == name) {
      return std::string(reinterpret_cast<const char*>(entry[3]),
                         static_cast<std::size_t>(entry[4] - entry[3]));
    }
  }
  return "";
}

void appendField(std::string& field, std::string_view value) {
  // Text arrives in pieces, so the limit holds for the sum: a field of 1000 bytes takes at most 24
  // more.
  if (field.size() < kFieldLimit) field.append(value.substr(0, kFieldLimit - field.size()));
}

// No entity or DTD is ever fetched, from the network or from disk.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void initialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternalEntity);
  });
}

// Parses with libxml2's SAX interface, pulling the input: text comes in pieces as it is read, so
// a text node of any length (a cover image of megabytes, which is skipped anyway) passes in
// bounded memory, and libxml2 keeps every limit it has without XML_PARSE_HUGE.
class Fb2Reader {
 public:
  Fb2Reader(ByteSource& source, const std::string& name, std::uint64_t size,
            DeviceTextWriter& writer, const ProgressCallback& progress)
      : source_(source),
        name_(name),
        size_(size),
        writer_(writer),
        progress_(progress),
        attributes_(kMaxFb2Attributes) {}

  Fb2Description read();

 private:
  struct Frame {
    Element element;
    bool skipped;  // the element and all inside it are left out
  };

  // libxml2's callbacks. Each finds the reader through the parser's context; those of an
  // entity's replacement text come with a context of its own and are left out, as the entity
  // references themselves are. Exceptions must not cross libxml2's C frames: they are kept, the
  // parser is stopped, and they are raised once it has returned.
  static int readInput(void* reader, char* buffer, int length);
  static void onStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                      const xmlChar**, int attributeCount, int, const xmlChar** attributes);
  static void onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*);
  static void onCharacters(void* context, const xmlChar* characters, int length);
  static xmlEntityPtr onEntity(void* context, const xmlChar* name);
  static void recordError(void* context, xmlErrorPtr error);
  // The reader of a callback's context, when the callback is the document's own.
  static Fb2Reader* documentReader(void* context);
  template <typename Step>
  void guarded(Step step);

  void start(std::string_view localName, int attributeCount, const xmlChar** attributes);
  void end();
  void characters(std::string_view utf8);
  bool inside(Element e) const;
  Fb2Author& currentAuthor();
  // Stops the parser; the book is refused with this message once it has returned.
  void refuse(const std::string& what);

  ByteSource& source_;
  const std::string& name_;
  std::uint64_t size_;
  DeviceTextWriter& writer_;
  const ProgressCallback& progress_;
  xmlParserCtxtPtr parser_ = nullptr;
  XmlAttributeCounter attributes_;
  std::uint64_t read_ = 0;
  std::uint64_t entityBytes_ = 0;
  std::exception_ptr callbackError_;
  std::optional<std::string> refusal_;
  std::optional<std::string> xmlError_;
  bool depthExceeded_ = false;

  std::vector<Frame> frames_;
  int skipping_ = 0;  // frames with skipped set
  bool sawRoot_ = false;
  Fb2Description description_;
};

int Fb2Reader::readInput(void* reader, char* buffer, int length) {
  auto* self = static_cast<Fb2Reader*>(reader);
  // The end of the input, rather than an error: libxml2 would print an I/O error of its own.
  if (length <= 0 || self->callbackError_ || self->attributes_.exceeded()) return 0;
  try {
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(buffer),
                                        static_cast<std::size_t>(length));
    const std::size_t got = self->source_.read(bytes);
    const std::size_t passed = self->attributes_.pass(bytes.first(got));
    if (self->attributes_.exceeded()) {
      self->refusal_ = "has an element with more than " + std::to_string(kMaxFb2Attributes) +
                       " attributes, which no book has; it cannot be added";
    }
    self->read_ += got;
    if (self->progress_) self->progress_("converting", self->read_, self->size_);
    return static_cast<int>(passed);
  } catch (...) {
    self->callbackError_ = std::current_exception();
    return 0;
  }
}

Fb2Reader* Fb2Reader::documentReader(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto* self = static_cast<Fb2Reader*>(parser->_private);
  return parser == self->parser_ ? self : nullptr;
}

template <typename Step>
void Fb2Reader::guarded(Step step) {
  if (refusal_ || callbackError_) return;
  try {
    step();
  } catch (...) {
    callbackError_ = std::current_exception();
    xmlStopParser(parser_);
  }
}

void Fb2Reader::onStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*,
                        int, const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  if (Fb2Reader* self = documentReader(context)) {
    self->guarded([&] { self->start(text(localName), attributeCount, attributes); });
  }
}

void Fb2Reader::onEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  if (Fb2Reader* self = documentReader(context)) self->guarded([self] { self->end(); });
}

void Fb2Reader::onCharacters(void* context, const xmlChar* characters, int length) {
  if (Fb2Reader* self = documentReader(context)) {
    self->guarded([&] {
      self->characters(std::string_view(reinterpret_cast<const char*>(characters),
                                        static_cast<std::size_t>(length)));
    });
  }
}

// Every reference makes libxml2 parse the entity's replacement text again: a small document
// that refers to a large entity many times would keep it busy for hours.
xmlEntityPtr Fb2Reader::onEntity(void* context, const xmlChar* name) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  auto* self = static_cast<Fb2Reader*>(parser->_private);
  const xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
  if (!entity || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return entity;
  self->entityBytes_ += static_cast<std::uint64_t>(entity->length);
  if (self->entityBytes_ > kMaxFb2EntityBytes) {
    if (!self->refusal_) {
      self->refusal_ = "refers to its entities for more than " +
                       std::to_string(kMaxFb2EntityBytes >> 20) +
                       " MiB of text, which no book does; it cannot be added";
    }
    xmlStopParser(parser);
    return nullptr;
  }
  return entity;
}

void Fb2Reader::recordError(void* context, xmlErrorPtr error) {
  auto* self = static_cast<Fb2Reader*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  if (!error || error->level < XML_ERR_ERROR || self->xmlError_) return;
  if (error->code == XML_ERR_INTERNAL_ERROR && error->message &&
      std::strstr(error->message, "depth")) {
    self->depthExceeded_ = true;
  }
  std::string message = error->message ? error->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  self->xmlError_ = "line " + std::to_string(error->line) + ": " + message;
}

void Fb2Reader::refuse(const std::string& what) {
  if (!refusal_) refusal_ = what;
  xmlStopParser(parser_);
}

bool Fb2Reader::inside(Element e) const {
  for (const Frame& frame : frames_) {
    if (frame.element == e) return true;
  }
  return false;
}

Fb2Author& Fb2Reader::currentAuthor() {
  if (description_.authors.empty()) description_.authors.emplace_back();
  return description_.authors.back();
}

void Fb2Reader::start(std::string_view localName, int attributeCount, const xmlChar** attributes) {
  const Element element = elementNamed(localName);
  if (!sawRoot_) {
    sawRoot_ = true;
    if (element != Element::FictionBook) {
      return refuse("is no FB2 book: its root element is <" + std::string(localName) +
                    ">, not <FictionBook>");
    }
  }
  if (static_cast<int>(frames_.size()) >= kMaxFb2Depth) {
    return refuse("nests elements more than " + std::to_string(kMaxFb2Depth) +
                  " deep, which no book does; it cannot be added");
  }
  bool skipped = skipping_ > 0;
  const bool inTitleInfo = inside(Element::TitleInfo);
  const bool inBody = inside(Element::Body);
  if (!skipped) {
    if (element == Element::Binary) skipped = true;
    if (element == Element::Body) {
      const std::string kind = attribute(attributeCount, attributes, "name");
      skipped = kind == "notes" || kind == "comments";
    }
    if (element == Element::Link && attribute(attributeCount, attributes, "type") == "note")
      skipped = true;
  }
  if (!skipped && inTitleInfo) {
    if (element == Element::Author && frames_.back().element == Element::TitleInfo)
      description_.authors.emplace_back();
    if (element == Element::Sequence && description_.sequence.empty()) {
      appendField(description_.sequence, attribute(attributeCount, attributes, "name"));
      appendField(description_.sequenceNumber, attribute(attributeCount, attributes, "number"));
    }
  }
  if (!skipped && (inBody || element == Element::Body)) {
    if (isSetApart(element)) writer_.emptyLine();
    if (isParagraph(element)) writer_.endParagraph();
    if (element == Element::EmptyLine) writer_.emptyLine();
    if (element == Element::TableCell) writer_.text(U" ");
  }
  frames_.push_back({element, skipped});
  if (skipped) ++skipping_;
}

void Fb2Reader::end() {
  if (frames_.empty()) return;
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (frame.skipped) {
    --skipping_;
    return;
  }
  if (!inside(Element::Body) && frame.element != Element::Body) return;
  if (isSetApart(frame.element)) writer_.emptyLine();
  if (isParagraph(frame.element)) writer_.endParagraph();
}

void Fb2Reader::characters(std::string_view utf8) {
  if (skipping_ > 0 || frames_.empty()) return;
  if (inside(Element::Body)) {
    const std::optional<std::u32string> decoded = common::decodeUtf8(utf8);
    if (decoded) writer_.text(*decoded);
    return;
  }
  if (!inside(Element::TitleInfo)) return;
  const Element field = frames_.back().element;
  const Element parent = frames_.size() >= 2 ? frames_[frames_.size() - 2].element : Element::Other;
  if (field == Element::BookTitle) appendField(description_.title, utf8);
  if (field == Element::Date && parent == Element::TitleInfo) appendField(description_.date, utf8);
  if (parent == Element::Author) {
    Fb2Author& author = currentAuthor();
    if (field == Element::FirstName) appendField(author.firstName, utf8);
    if (field == Element::MiddleName) appendField(author.middleName, utf8);
    if (field == Element::LastName) appendField(author.lastName, utf8);
    if (field == Element::Nickname) appendField(author.nickname, utf8);
  }
}

Fb2Description Fb2Reader::read() {
  initialiseLibxml();
  // libxml2's own handlers keep the DTD and its entities; the document's events come here.
  xmlSAXHandler handler{};
  xmlSAXVersion(&handler, 2);
  handler.startElementNs = onStart;
  handler.endElementNs = onEnd;
  handler.characters = onCharacters;
  handler.ignorableWhitespace = onCharacters;
  handler.cdataBlock = onCharacters;
  handler.getEntity = onEntity;
  handler.serror = recordError;
  handler.reference = nullptr;
  handler.comment = nullptr;
  handler.processingInstruction = nullptr;
  const auto freeParser = [](xmlParserCtxtPtr parser) {
    if (parser->myDoc) xmlFreeDoc(parser->myDoc);
    xmlFreeParserCtxt(parser);
  };
  const std::unique_ptr<xmlParserCtxt, decltype(freeParser)> parser(
      xmlCreateIOParserCtxt(&handler, nullptr, readInput, nullptr, this, XML_CHAR_ENCODING_NONE),
      freeParser);
  if (!parser) throw std::runtime_error("cannot start the XML parser");
  parser->_private = this;
  parser_ = parser.get();
  // XML_PARSE_NOENT stays off, so entities are never substituted into the text; without
  // XML_PARSE_HUGE libxml2 keeps its limits on depth, names, values and entity amplification.
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOCDATA);
  const int status = xmlParseDocument(parser.get());
  const bool wellFormed = status == 0 && parser->wellFormed;

  if (callbackError_) std::rethrow_exception(callbackError_);
  if (refusal_) throw ImportError(name_ + " " + *refusal_);
  if (!wellFormed || xmlError_) {
    if (depthExceeded_) {
      throw ImportError(name_ + " nests elements more than " + std::to_string(kMaxFb2Depth) +
                        " deep, which no book does; it cannot be added");
    }
    throw ImportError(name_ + " is not well-formed XML (" +
                      xmlError_.value_or("the parser gave up") +
                      "); repair it or convert it to text");
  }
  if (!sawRoot_) throw ImportError(name_ + " is empty: it holds no XML element");
  writer_.finish();
  return description_;
}

}  // namespace

Fb2Description importFb2(ByteSource& source, const std::string& name, std::uint64_t size,
                         DeviceTextWriter& writer, const ProgressCallback& progress) {
  return Fb2Reader(source, name, size, writer, progress).read();
}

}  // namespace vexo::tools
