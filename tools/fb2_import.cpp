#include "tools/fb2_import.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/utf8.h"
#include "tools/import_error.h"
#include "tools/input_limits.h"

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

std::string attribute(xmlTextReaderPtr reader, const char* name) {
  xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
  std::string result(text(value));
  xmlFree(value);
  return result;
}

void appendField(std::string& field, std::string_view value) {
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

class Fb2Reader {
 public:
  Fb2Reader(ByteSource& source, const std::string& name, std::uint64_t size,
            DeviceTextWriter& writer, const ProgressCallback& progress)
      : source_(source), name_(name), size_(size), writer_(writer), progress_(progress) {}

  Fb2Description read();

 private:
  struct Frame {
    Element element;
    bool skipped;  // the element and all inside it are left out
  };

  static int readInput(void* context, char* buffer, int length);
  static void recordError(void* context, xmlErrorPtr error);

  void start(xmlTextReaderPtr reader, std::string_view localName, bool empty);
  void end();
  void characters(std::string_view utf8);
  bool inside(Element e) const;
  Fb2Author& currentAuthor();
  [[noreturn]] void fail(const std::string& what) const { throw ImportError(name_ + " " + what); }

  ByteSource& source_;
  const std::string& name_;
  std::uint64_t size_;
  DeviceTextWriter& writer_;
  const ProgressCallback& progress_;
  std::uint64_t read_ = 0;
  std::exception_ptr inputError_;
  std::optional<std::string> xmlError_;
  bool depthExceeded_ = false;

  std::vector<Frame> frames_;
  int skipping_ = 0;  // frames with skipped set
  bool sawRoot_ = false;
  Fb2Description description_;
};

int Fb2Reader::readInput(void* context, char* buffer, int length) {
  auto* self = static_cast<Fb2Reader*>(context);
  if (length <= 0) return 0;
  try {
    const std::size_t got = self->source_.read(
        std::span(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)));
    self->read_ += got;
    if (self->progress_) self->progress_("converting", self->read_, self->size_);
    return static_cast<int>(got);
  } catch (...) {
    // Exceptions must not cross libxml2's C frames: kept, and raised once the reader gives up.
    self->inputError_ = std::current_exception();
    return -1;
  }
}

void Fb2Reader::recordError(void* context, xmlErrorPtr error) {
  auto* self = static_cast<Fb2Reader*>(context);
  if (!error || error->level < XML_ERR_ERROR || self->xmlError_) return;
  if (error->code == XML_ERR_INTERNAL_ERROR && error->message &&
      std::strstr(error->message, "depth")) {
    self->depthExceeded_ = true;
  }
  std::string message = error->message ? error->message : "unknown error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  self->xmlError_ = "line " + std::to_string(error->line) + ": " + message;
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

void Fb2Reader::start(xmlTextReaderPtr reader, std::string_view localName, bool empty) {
  const Element element = elementNamed(localName);
  if (!sawRoot_) {
    sawRoot_ = true;
    if (element != Element::FictionBook) {
      fail("is no FB2 book: its root element is <" + std::string(localName) +
           ">, not <FictionBook>");
    }
  }
  if (static_cast<int>(frames_.size()) >= kMaxFb2Depth) {
    fail("nests elements more than " + std::to_string(kMaxFb2Depth) +
         " deep, which no book does; it cannot be added");
  }
  bool skipped = skipping_ > 0;
  const bool inTitleInfo = inside(Element::TitleInfo);
  const bool inBody = inside(Element::Body);
  if (!skipped) {
    if (element == Element::Binary) skipped = true;
    if (element == Element::Body) {
      const std::string kind = attribute(reader, "name");
      skipped = kind == "notes" || kind == "comments";
    }
    if (element == Element::Link && attribute(reader, "type") == "note") skipped = true;
  }
  if (!skipped && inTitleInfo) {
    if (element == Element::Author && frames_.back().element == Element::TitleInfo)
      description_.authors.emplace_back();
    if (element == Element::Sequence && description_.sequence.empty()) {
      appendField(description_.sequence, attribute(reader, "name"));
      appendField(description_.sequenceNumber, attribute(reader, "number"));
    }
  }
  if (!skipped && (inBody || element == Element::Body)) {
    if (isSetApart(element)) writer_.emptyLine();
    if (element == Element::Section) writer_.beginChapter();
    if (isParagraph(element)) writer_.endParagraph();
    if (element == Element::EmptyLine) writer_.emptyLine();
    if (element == Element::TableCell) writer_.text(U" ");
  }
  if (empty) {
    if (!skipped && inBody && isSetApart(element)) writer_.emptyLine();
    if (!skipped && inBody && isParagraph(element)) writer_.endParagraph();
    return;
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
  // XML_PARSE_NOENT stays off, so entities are never substituted into the text; without
  // XML_PARSE_HUGE libxml2 keeps its limits on depth, text nodes and entity amplification.
  const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA;
  const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
      xmlReaderForIO(readInput, nullptr, this, nullptr, nullptr, options), xmlFreeTextReader);
  if (!reader) throw std::runtime_error("cannot start the XML reader");
  xmlTextReaderSetStructuredErrorHandler(reader.get(), recordError, this);

  int status = 0;
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    switch (xmlTextReaderNodeType(reader.get())) {
      case XML_READER_TYPE_ELEMENT:
        start(reader.get(), text(xmlTextReaderConstLocalName(reader.get())),
              xmlTextReaderIsEmptyElement(reader.get()) == 1);
        break;
      case XML_READER_TYPE_END_ELEMENT:
        end();
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
      case XML_READER_TYPE_WHITESPACE:
        characters(text(xmlTextReaderConstValue(reader.get())));
        break;
      default:
        break;
    }
  }
  if (inputError_) std::rethrow_exception(inputError_);
  if (status < 0 || xmlError_) {
    if (depthExceeded_) {
      fail("nests elements more than " + std::to_string(kMaxFb2Depth) +
           " deep, which no book does; it cannot be added");
    }
    fail("is not well-formed XML (" + xmlError_.value_or("the parser gave up") +
         "); repair it or convert it to text");
  }
  if (!sawRoot_) fail("is empty: it holds no XML element");
  writer_.finish();
  return description_;
}

}  // namespace

Fb2Description importFb2(ByteSource& source, const std::string& name, std::uint64_t size,
                         DeviceTextWriter& writer, const ProgressCallback& progress) {
  return Fb2Reader(source, name, size, writer, progress).read();
}

}  // namespace vexo::tools
