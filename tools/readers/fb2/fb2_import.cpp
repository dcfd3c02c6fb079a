/*
 * Streams an FB2 document through libxml2's pull reader into device text. Bytes go from the source
 * through the attribute counter and then the binary filter before libxml2 gets them; the nodes it
 * reports come back as start(), characters() and end(), which share the stack of open elements in
 * frames_. What stands in a body goes to the block walk, what stands in title-info to the
 * description. Text and notes are written in the same pass, so a note can show only the marker of
 * a reference read before it. A reader object serves one document, and read() decides at the end
 * which failure to report.
 */
#include "tools/readers/fb2/fb2_import.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/utf8.h"
#include "tools/device_text/block_walk.h"
#include "tools/device_text/note_marker.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/readers/fb2/xml_attribute_counter.h"
#include "tools/readers/fb2/xml_binary_filter.h"
#include "tools/readers/markup/libxml_setup.h"
#include "tools/readers/markup/markup_encoding.h"

namespace vexo::tools {
namespace {

// Metadata fields longer than this are cut: they end up on 19-byte lines anyway.
constexpr std::size_t kFieldLimit = 1024;

// The elements the reader does more with than lay them out.
enum class Element {
  Other,  // laid out by its block alone; inline markup and anything unknown keep just their text
  FictionBook,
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
  Paragraph,
  Link,
};

// Each element by its name, and how it is laid out in a body.
struct NamedElement {
  std::string_view name;
  Element element;
  Block block = Block::Inline;
};

// Names are local names and case-sensitive. A new entry needs an Element of its own only when
// start(), startInBody() or characters() must act on it; otherwise its Block is enough.
constexpr NamedElement kElements[] = {
    {"FictionBook", Element::FictionBook},
    {"title-info", Element::TitleInfo},
    {"book-title", Element::BookTitle},
    {"author", Element::Author},
    {"first-name", Element::FirstName},
    {"middle-name", Element::MiddleName},
    {"last-name", Element::LastName},
    {"nickname", Element::Nickname},
    {"sequence", Element::Sequence},
    {"date", Element::Date, Block::Paragraph},
    {"body", Element::Body, Block::SetApart},
    {"section", Element::Section, Block::SetApart},
    {"title", Element::Title, Block::SetApart},
    {"subtitle", Element::Other, Block::SetApart},
    {"epigraph", Element::Other, Block::SetApart},
    {"annotation", Element::Other, Block::SetApart},
    {"poem", Element::Other, Block::SetApart},
    {"stanza", Element::Other, Block::SetApart},
    {"cite", Element::Other, Block::SetApart},
    {"v", Element::Other, Block::Verse},
    {"p", Element::Paragraph, Block::Paragraph},
    {"text-author", Element::Other, Block::Paragraph},
    {"tr", Element::Other, Block::Paragraph},
    {"td", Element::Other, Block::Cell},
    {"th", Element::Other, Block::Cell},
    {"empty-line", Element::Other, Block::EmptyLine},
    {"binary", Element::Other, Block::Skipped},
    {"a", Element::Link},
};

constexpr NamedElement kOtherElement{"", Element::Other};

// A linear search, exact in letter case. Both the table and the fallback are static, so the
// reference stays valid.
const NamedElement& elementNamed(std::string_view name) {
  for (const NamedElement& entry : kElements) {
    if (entry.name == name) return entry;
  }
  return kOtherElement;
}

// libxml2 hands back null for a missing name or value, which becomes an empty view. The view
// points into libxml2's memory, so what is to be kept must be copied before the reader moves on.
std::string_view text(const xmlChar* value) {
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

// An absent attribute and an empty one both come out as an empty string. xmlTextReaderGetAttribute
// returns an allocated copy, hence the xmlFree once the text is taken.
std::string attribute(xmlTextReaderPtr reader, const char* name) {
  xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
  std::string result(text(value));
  xmlFree(value);
  return result;
}

// Appends rather than assigns, since one element's text can arrive as several nodes, for instance
// around a child element. The total stays within kFieldLimit bytes: a field of 1000 takes 24 more,
// and later pieces are dropped.
void appendField(std::string& field, std::string_view value) {
  if (field.size() < kFieldLimit) field.append(value.substr(0, kFieldLimit - field.size()));
}

// The value of the element's attribute of this local name, whatever its namespace prefix
// ("l:href", "xlink:href").
std::string attributeNamed(xmlTextReaderPtr reader, std::string_view localName) {
  std::string value;
  for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1;
       more = xmlTextReaderMoveToNextAttribute(reader)) {
    if (text(xmlTextReaderConstLocalName(reader)) == localName) {
      value = text(xmlTextReaderConstValue(reader));
      break;
    }
  }
  // The loop leaves the reader standing on an attribute, where xmlTextReaderGetAttribute finds
  // nothing; startInBody() still asks for "type" after this.
  xmlTextReaderMoveToElement(reader);
  return value;
}

// The source, name, writer and progress callback are held by reference and must outlive the
// reader. Each frame marked as walked has exactly one opening in walk_, which end() closes.
class Fb2Reader {
 public:
  Fb2Reader(ByteSource& source, const std::string& name, const char* encoding, std::uint64_t size,
            DeviceTextWriter& writer, const ProgressCallback& progress)
      : source_(source),
        name_(name),
        encoding_(encoding),
        size_(size),
        writer_(writer),
        walk_(writer),
        progress_(progress),
        attributes_(kMaxElementAttributes) {}

  Fb2Import read();

 private:
  struct Frame {
    Element element;
    bool walked;  // opened in the walk, to be closed there
  };
  // The link being read, whose text may be the marker of the note it refers to.
  struct OpenLink {
    // Index of the link's own frame in frames_, by which end() knows that this link has closed and
    // not an element within it.
    std::size_t frame;
    std::string target;  // the id after "#"
    bool certain;
    std::u32string text;
  };

  static int readInput(void* context, char* buffer, int length);
  static void recordError(void* context, xmlErrorPtr error);

  void start(xmlTextReaderPtr reader, std::string_view localName, bool empty);
  void startInBody(xmlTextReaderPtr reader, const NamedElement& named);
  void startInTitleInfo(xmlTextReaderPtr reader, Element element);
  void end();
  void characters(std::string_view utf8);
  bool inside(Element e) const;
  AuthorName& currentAuthor();
  [[noreturn]] void fail(const std::string& what) const { throw ImportError(name_ + " " + what); }
  [[noreturn]] void failNesting() const {
    fail("nests elements more than " + std::to_string(kMaxElementDepth) +
         " deep, which no book does; it cannot be added");
  }

  ByteSource& source_;
  const std::string& name_;
  const char* encoding_;  // overrides the declaration when set
  std::uint64_t size_;
  DeviceTextWriter& writer_;
  BlockWalk walk_;
  const ProgressCallback& progress_;
  std::uint64_t read_ = 0;
  std::exception_ptr inputError_;
  std::optional<std::string> xmlError_;
  bool depthExceeded_ = false;
  XmlAttributeCounter attributes_;
  XmlBinaryFilter binaries_;

  std::vector<Frame> frames_;
  bool sawRoot_ = false;
  BookDescription description_;
  // Notes: the marker each note's first reference showed, and where the notes' bodies began.
  std::unordered_map<std::string, std::u32string> referenceMarkers_;
  std::optional<OpenLink> link_;
  std::optional<std::size_t> notesBody_;  // the frame of the notes' body being read
  std::uint64_t notesBodyStart_ = 0;      // walk_.textWritten() when it began
};

// Returns the number of bytes left in `buffer`, 0 for the end of the input, -1 for a failure. The
// counter decides how much of a piece goes on, and the filter then shrinks that part in place.
int Fb2Reader::readInput(void* context, char* buffer, int length) {
  auto* self = static_cast<Fb2Reader*>(context);
  // A tag past the attribute limit ends the input there: the parse stops at once.
  if (length <= 0 || self->attributes_.exceeded()) return 0;
  try {
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(buffer),
                                        static_cast<std::size_t>(length));
    // Input that the binary filter leaves empty is no end of the document: read on.
    for (;;) {
      const std::size_t got = self->source_.read(bytes);
      const std::size_t passed = self->attributes_.pass(bytes.first(got));
      // Progress counts what the source gave, dropped binaries included, so that it is measured
      // against the same length as size_.
      self->read_ += got;
      if (self->progress_) self->progress_("converting", self->read_, self->size_);
      const std::size_t kept = self->binaries_.filter(bytes.first(passed));
      // When a whole piece lay inside a binary, kept is 0 but passed is not, and the loop reads
      // the next piece. Nothing passed means that the source has ended or the attribute limit was
      // hit at once, and 0 ends the input.
      if (kept > 0 || passed == 0) return static_cast<int>(kept);
    }
  } catch (...) {
    // Exceptions must not cross libxml2's C frames: kept, and raised once the reader gives up.
    self->inputError_ = std::current_exception();
    return -1;
  }
}

// Warnings are dropped and only the first error is kept, as later ones are often its consequences.
// The message is copied because libxml2 owns the error structure.
void Fb2Reader::recordError(void* context, xmlErrorPtr error) {
  auto* self = static_cast<Fb2Reader*>(context);
  if (!error || error->level < XML_ERR_ERROR || self->xmlError_) return;
  // An internal error that speaks of depth is taken as libxml2's own nesting limit, so that read()
  // reports it in the same words as the check in start().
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

// Makes an entry when no author has been begun yet, as back() on an empty list would be undefined.
AuthorName& Fb2Reader::currentAuthor() {
  if (description_.authors.empty()) description_.authors.emplace_back();
  return description_.authors.back();
}

// The order of steps matters: startInTitleInfo() runs before the push and sees the parent on top
// of frames_, while startInBody() runs after it and finds the element itself at size() - 1.
void Fb2Reader::start(xmlTextReaderPtr reader, std::string_view localName, bool empty) {
  const NamedElement& named = elementNamed(localName);
  const Element element = named.element;
  if (!sawRoot_) {
    sawRoot_ = true;
    if (element != Element::FictionBook) {
      fail("is no FB2 book: its root element is <" + std::string(localName) +
           ">, not <FictionBook>");
    }
  }
  // The stack holds the elements around this one, so with kMaxElementDepth frames open the new one
  // would be one too deep.
  if (static_cast<int>(frames_.size()) >= kMaxElementDepth) failNesting();
  const bool walked = element == Element::Body || inside(Element::Body);
  if (inside(Element::TitleInfo)) startInTitleInfo(reader, element);
  frames_.push_back({element, walked});
  if (walked) startInBody(reader, named);
  // The reader reports no end node for an element like <a/>, so its frame is closed here;
  // otherwise it would stay on the stack and pass for the parent of what follows.
  if (empty) end();
}

void Fb2Reader::startInTitleInfo(xmlTextReaderPtr reader, Element element) {
  if (element == Element::Author && frames_.back().element == Element::TitleInfo)
    description_.authors.emplace_back();
  // Once the series has a name, later sequences are passed over.
  if (element == Element::Sequence && description_.series.empty()) {
    appendField(description_.series, attribute(reader, "name"));
    appendField(description_.seriesNumber, attribute(reader, "number"));
  }
}

// Each way through makes exactly one opening call on the walk, even for a title that is skipped,
// because end() closes once per walked frame. A return without an opening would close the parent
// too early.
void Fb2Reader::startInBody(xmlTextReaderPtr reader, const NamedElement& named) {
  const Element element = named.element;
  if (element == Element::Body) {
    const std::string kind = attribute(reader, "name");
    if (kind == "notes" || kind == "comments") {
      walk_.beginNotes();
      notesBody_ = frames_.size() - 1;
      // Measured after beginNotes(), so that nothing written by that call counts as content of the
      // body.
      notesBodyStart_ = walk_.textWritten();
    }
  }
  // Applies between notes. Once a note is open, a section inside it is laid out as an ordinary
  // section even if it has an id, and does not become a note of its own.
  if (notesBody_ && !walk_.insideNote()) {
    // The notes' own title gives way to the one heading of all notes.
    if (element == Element::Title && walk_.textWritten() == notesBodyStart_) {
      walk_.open(Block::Skipped);
      return;
    }
    const std::string id = attribute(reader, "id");
    if (element == Element::Section && !id.empty()) {
      // Markers come from links already read; a note without an earlier reference opens with an
      // empty one.
      const auto marker = referenceMarkers_.find(id);
      walk_.openNote(marker == referenceMarkers_.end() ? std::u32string_view()
                                                       : std::u32string_view(marker->second));
      return;
    }
  }
  if (element == Element::Title && walk_.insideNote()) {
    walk_.openNoteTitle();
    return;
  }
  if (element == Element::Link) {
    const std::string href = attributeNamed(reader, "href");
    const bool certain = attribute(reader, "type") == "note";
    // Links that neither say type="note" nor point inside the book fall through and are laid out
    // as inline text.
    if (certain || href.starts_with('#')) {
      walk_.openLink(certain);
      // A link nested in another does not replace it: the outer one is followed until its own end.
      if (!link_) {
        // "#n1" gives the target "n1", the form in which a section carries its id; an href without
        // '#' is taken whole.
        const std::size_t hash = href.starts_with('#') ? 1 : 0;
        link_ = OpenLink{frames_.size() - 1, href.substr(hash), certain, {}};
      }
      return;
    }
  }
  // Nested sections begin chapters too; those in the notes' bodies do not.
  if (element == Element::Section && !notesBody_) writer_.beginChapter();
  // A title's paragraphs are its lines ("Глава 1", "Весна"): kept as they stand, not indented
  // as paragraphs nor set apart from each other.
  const bool titleLine = element == Element::Paragraph && frames_.size() >= 2 &&
                         frames_[frames_.size() - 2].element == Element::Title;
  walk_.open(titleLine ? Block::Verse : named.block);
}

// After the pop, frames_.size() equals the index that the closed frame had, which is what link_
// and notesBody_ are compared with: a link pushed at index 4 ends when 4 frames remain.
void Fb2Reader::end() {
  if (frames_.empty()) return;
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (!frame.walked) return;
  walk_.close();
  if (link_ && link_->frame == frames_.size()) {
    const std::optional<std::u32string> core = noteMarkerCore(link_->text, link_->certain);
    // emplace() leaves an existing entry alone, so a later reference to the same target changes
    // nothing. Once kMaxNoteReferences targets are stored, no more are added, and notes referred
    // to only after that open without a marker.
    if (core && referenceMarkers_.size() < kMaxNoteReferences)
      referenceMarkers_.emplace(link_->target, *core);
    link_.reset();
  }
  // An unset notesBody_ compares unequal to any size.
  if (notesBody_ == frames_.size()) notesBody_.reset();
}

// Text in a body goes to the walk, text in title-info to the field of the innermost element, and
// the rest is dropped. Name parts count only directly under <author>, so those of a <translator>
// are left out.
void Fb2Reader::characters(std::string_view utf8) {
  if (frames_.empty()) return;
  if (inside(Element::Body)) {
    const std::optional<std::u32string> decoded = common::decodeUtf8(utf8);
    if (!decoded) return;
    walk_.text(*decoded);
    // The length is checked before the append: a long link stops growing once it reaches
    // kFieldLimit characters, though the piece that takes it there is added whole.
    if (link_ && link_->text.size() < kFieldLimit) link_->text += *decoded;
    return;
  }
  if (!inside(Element::TitleInfo)) return;
  const Element field = frames_.back().element;
  const Element parent = frames_.size() >= 2 ? frames_[frames_.size() - 2].element : Element::Other;
  if (field == Element::BookTitle) appendField(description_.title, utf8);
  if (field == Element::Date && parent == Element::TitleInfo) appendField(description_.date, utf8);
  if (parent == Element::Author) {
    AuthorName& author = currentAuthor();
    if (field == Element::FirstName) appendField(author.firstName, utf8);
    if (field == Element::MiddleName) appendField(author.middleName, utf8);
    if (field == Element::LastName) appendField(author.lastName, utf8);
    if (field == Element::Nickname) appendField(author.nickname, utf8);
  }
}

// The handlers run between calls to libxml2, not from inside it, so unlike the two callbacks they
// may throw directly.
Fb2Import Fb2Reader::read() {
  initialiseLibxml();
  // XML_PARSE_NOENT stays off, so entities are never substituted into the text; without
  // XML_PARSE_HUGE libxml2 keeps its limits on depth, text nodes and entity amplification.
  // An encoding given overrides the declaration, which libxml2 would otherwise switch to.
  const int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | (encoding_ ? XML_PARSE_IGNORE_ENC : 0);
  // libxml2 gets no close function, so the source stays the caller's. `this` is the context of
  // both callbacks, and the reader is freed on leaving this method, while the object still exists.
  const std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
      xmlReaderForIO(readInput, nullptr, this, nullptr, encoding_, options), xmlFreeTextReader);
  if (!reader) throw std::runtime_error("cannot start the XML reader");
  xmlTextReaderSetStructuredErrorHandler(reader.get(), recordError, this);

  int status = 0;
  // 1 means that a node was read, 0 the end of the document, a negative value a failure.
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    switch (xmlTextReaderNodeType(reader.get())) {
      case XML_READER_TYPE_ELEMENT:
        start(reader.get(), text(xmlTextReaderConstLocalName(reader.get())),
              xmlTextReaderIsEmptyElement(reader.get()) == 1);
        break;
      case XML_READER_TYPE_END_ELEMENT:
        end();
        break;
      // Whitespace nodes count as text too: the space between two inline elements may come as a
      // node of its own.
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
  // The causes are checked in this order because a failed or shortened input also shows up as an
  // XML error: a document cut at the attribute limit would otherwise be reported as malformed.
  if (inputError_) std::rethrow_exception(inputError_);
  if (attributes_.exceeded()) {
    fail("has an element with more than " + std::to_string(kMaxElementAttributes) +
         " attributes, which no book has; it cannot be added");
  }
  // Some errors do not stop libxml2, so a recorded one refuses the book even when the status is 0.
  if (status < 0 || xmlError_) {
    if (depthExceeded_) failNesting();
    fail("is not well-formed XML (" + xmlError_.value_or("the parser gave up") +
         "); repair it or convert it to text");
  }
  if (!sawRoot_) fail("is empty: it holds no XML element");
  // Text is written while parsing, so a refusal above may leave part of the body in the writer,
  // unfinished.
  writer_.finish();
  return {description_, walk_.notes()};
}

}  // namespace

Fb2Import importFb2(ByteSource& source, const std::string& name, std::uint64_t size,
                    DeviceTextWriter& writer, const ProgressCallback& progress,
                    const char* encoding) {
  return Fb2Reader(source, name, encoding, size, writer, progress).read();
}

BookReading readFb2(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress) {
  const std::filesystem::path& path = book.path;
  // The detection gets a way to open the file rather than the source below, so whatever it reads,
  // the import still starts at the first byte.
  const std::optional<EncodingCorrection> correction = xmlEncodingCorrection(
      [&path] { return std::make_unique<FileSource>(path); }, options.encoding);
  FileSource source(path);
  // The encoding's name points into `correction`, which has to live through the import; null
  // leaves the choice to libxml2.
  const Fb2Import fb2 = importFb2(source, path.string(), source.size(), writer, progress,
                                  correction ? correction->parserName.c_str() : nullptr);
  return {fb2.description, fb2.notes, writer.chapterStarts(),
          correction ? "FB2 in " + correction->note : "FB2"};
}

// Both strings must occur in the bytes given, compared as ASCII; the declaration alone, which any
// XML may have, is not enough.
Recognition recogniseFb2(std::string_view start) {
  const bool fb2 = start.find("<?xml") != std::string_view::npos &&
                   start.find("<FictionBook") != std::string_view::npos;
  return fb2 ? Recognition::Likely : Recognition::No;
}

}  // namespace vexo::tools
