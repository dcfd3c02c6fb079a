#include "tools/readers/html/html_import.h"

#include <charconv>
#include <deque>
#include <map>
#include <set>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "tools/device_text/block_walk.h"
#include "tools/device_text/note_marker.h"
#include "tools/device_text/open_elements.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/readers/markup/book_reference.h"
#include "tools/readers/markup/html_parser.h"
#include "tools/readers/markup/markup_encoding.h"

namespace vexo::tools {
namespace {

// A title or author longer than this is cut: it ends up on 19-byte lines anyway.
constexpr std::size_t kFieldLimit = 1024;

enum class Role { Plain, List, ListItem, Link, Heading, Title, Meta };

struct NamedElement {
  std::string_view name;
  Block block;
  Role role = Role::Plain;
};

constexpr NamedElement kElements[] = {
    {"head", Block::Skipped, Role::Plain},
    {"script", Block::Skipped},
    {"style", Block::Skipped},
    {"noscript", Block::Skipped},
    {"template", Block::Skipped},
    {"svg", Block::Skipped},
    {"math", Block::Skipped},
    {"case", Block::Skipped},  // epub:case, whose epub:default holds the text to show
    {"object", Block::Skipped},
    {"embed", Block::Skipped},
    {"iframe", Block::Skipped},
    {"audio", Block::Skipped},
    {"video", Block::Skipped},
    {"canvas", Block::Skipped},
    {"img", Block::Skipped},
    {"picture", Block::Skipped},
    {"map", Block::Skipped},
    {"select", Block::Skipped},
    {"textarea", Block::Skipped},
    {"button", Block::Skipped},
    {"input", Block::Skipped},
    {"body", Block::SetApart},
    {"section", Block::SetApart},
    {"article", Block::SetApart},
    {"aside", Block::SetApart},
    {"nav", Block::SetApart},
    {"header", Block::SetApart},
    {"footer", Block::SetApart},
    {"figure", Block::SetApart},
    {"hgroup", Block::SetApart},
    {"blockquote", Block::SetApart},
    {"table", Block::SetApart},
    {"h1", Block::SetApart, Role::Heading},
    {"h2", Block::SetApart, Role::Heading},
    {"h3", Block::SetApart, Role::Heading},
    {"h4", Block::SetApart, Role::Heading},
    {"h5", Block::SetApart, Role::Heading},
    {"h6", Block::SetApart, Role::Heading},
    {"p", Block::Paragraph},
    {"div", Block::Paragraph},
    {"main", Block::Paragraph},
    {"center", Block::Paragraph},
    {"address", Block::Paragraph},
    {"dl", Block::Paragraph},
    {"dt", Block::Paragraph},
    {"dd", Block::Paragraph},
    {"tr", Block::Paragraph},
    {"caption", Block::Paragraph},
    {"figcaption", Block::Paragraph},
    {"details", Block::Paragraph},
    {"summary", Block::Paragraph},
    {"fieldset", Block::Paragraph},
    {"legend", Block::Paragraph},
    {"form", Block::Paragraph},
    {"ul", Block::Paragraph, Role::List},
    {"ol", Block::Paragraph, Role::List},
    {"menu", Block::Paragraph, Role::List},
    {"dir", Block::Paragraph, Role::List},
    {"li", Block::Paragraph, Role::ListItem},
    {"td", Block::Cell},
    {"th", Block::Cell},
    {"br", Block::LineBreak},
    {"hr", Block::EmptyLine},
    {"pre", Block::Preformatted},
    {"listing", Block::Preformatted},
    {"xmp", Block::Preformatted},
    {"plaintext", Block::Preformatted},
    {"a", Block::Inline, Role::Link},
    {"title", Block::Inline, Role::Title},
    {"meta", Block::Inline, Role::Meta},
};

// What an element is, from its name and attributes.
struct Traits {
  Block block = Block::Inline;
  Role role = Role::Plain;
  bool note = false;            // a footnote or endnote, marked as one
  bool notesContainer = false;  // marked as holding notes
  bool verse = false;           // a poem or a stanza: its paragraphs are verse lines
  bool reference = false;       // a link marked as a note's reference
  bool ordered = false;         // a list numbered from `start`
  std::int64_t start = 1;
  std::string_view id;
  std::string_view href;
};

bool hasToken(std::string_view list, std::string_view token) {
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find_first_of(" \t\r\n", at), list.size());
    if (list.substr(at, end - at) == token) return true;
    at = end + 1;
  }
  return false;
}

bool hasAnyToken(std::string_view list, std::initializer_list<std::string_view> tokens) {
  for (const std::string_view token : tokens) {
    if (hasToken(list, token)) return true;
  }
  return false;
}

// "display:none" in a style attribute, however spaced.
bool hidesItself(std::string_view style) {
  std::string compact;
  for (const char c : style) {
    if (c != ' ' && c != '\t') compact += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return compact.find("display:none") != std::string::npos;
}

Traits traitsOf(std::string_view name, const HtmlAttributes& attributes) {
  Traits traits;
  // XHTML's prefixed elements (svg:svg, epub:switch) by their local names.
  const std::string_view local = name.substr(name.rfind(':') + 1);
  for (const NamedElement& element : kElements) {
    if (element.name != local) continue;
    traits.block = element.block;
    traits.role = element.role;
    break;
  }
  // KF8 books (AZW3) keep epub:type without its prefix.
  const std::string_view type =
      attributes.value("epub:type").value_or(attributes.value("type").value_or(""));
  const std::string_view role = attributes.value("role").value_or("");
  traits.id = attributes.value("id").value_or("");
  if (traits.role == Role::Link) {
    const std::optional<std::string_view> href = attributes.value("href");
    if (!href) traits.role = Role::Plain;
    traits.href = href.value_or("");
  }
  if (local == "ol") {
    traits.ordered = true;
    const std::string_view start = attributes.value("start").value_or("1");
    std::int64_t number = 1;
    const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), number);
    if (error == std::errc() && number >= 0 && number < 1000000) traits.start = number;
  }
  // Poems by the classes converters give them, as FB2 sets them: apart, a line a paragraph.
  const std::string_view classes = attributes.value("class").value_or("");
  if (traits.role == Role::Plain &&
      (traits.block == Block::Paragraph || traits.block == Block::SetApart)) {
    if (hasAnyToken(classes, {"poem", "stanza", "poetry"})) {
      traits.block = Block::SetApart;
      traits.verse = true;
    } else if (traits.block == Block::Paragraph && hasAnyToken(classes, {"v", "verse"})) {
      traits.block = Block::Verse;
    }
  }
  traits.note = hasAnyToken(type, {"footnote", "endnote", "rearnote", "note"}) ||
                hasAnyToken(role, {"doc-footnote", "doc-endnote"});
  // Pandoc marks its notes by class alone where XHTML 1.1 has no epub:type (EPUB 2).
  traits.notesContainer = hasAnyToken(type, {"footnotes", "endnotes", "rearnotes"}) ||
                          hasAnyToken(role, {"doc-endnotes", "doc-footnotes"}) ||
                          (traits.block != Block::Inline && hasToken(classes, "footnotes"));
  traits.reference =
      traits.role == Role::Link && (hasToken(type, "noteref") || hasToken(role, "doc-noteref") ||
                                    hasToken(classes, "footnote-ref"));
  // Ways about the book are no part of it: <nav>, blocks of role "navigation", and the bars and
  // sidebar of Sphinx's pages, which older Sphinx marks by class alone.
  const bool navigation = local == "nav" || hasToken(role, "navigation") ||
                          (local == "div" && hasAnyToken(classes, {"related", "sphinxsidebar"}));
  const bool hidden = attributes.value("hidden").has_value() ||
                      hidesItself(attributes.value("style").value_or("")) ||
                      hasToken(type, "pagebreak") || hasToken(role, "doc-pagebreak") || navigation;
  if (hidden) traits.block = Block::Skipped;
  return traits;
}

// Every reading stops there, so that no list of open elements grows past it.
void refuseDeepNesting(std::size_t depth, const std::string& name) {
  if (depth < static_cast<std::size_t>(kMaxElementDepth)) return;
  throw ImportError(name + " nests elements more than " + std::to_string(kMaxElementDepth) +
                    " deep, which no book does; it cannot be added");
}

std::string keyOf(std::string_view path, std::string_view fragment) {
  return std::string(path) + "#" + std::string(fragment);
}

void appendField(std::string& field, std::string_view value) {
  if (field.size() < kFieldLimit) field.append(value.substr(0, kFieldLimit - field.size()));
}

// Where the book's notes are, from a first reading of every document.
struct NotesPlan {
  std::set<std::string> notesDocuments;                    // read whole among the notes
  std::set<std::string> documentsWithNotes;                // holding marked notes
  std::set<std::string> markedNotes;                       // "path#id" of notes marked as such
  std::map<std::string, std::u32string> referenceMarkers;  // what refers to "path#id"
  std::set<std::string> referenceIds;  // "path#id" of references, which notes link back to
  // Tables of contents within the book, pages of links to its documents: left out.
  std::set<std::string> contentsDocuments;
  // A heading that ends a document, the count of headings before it included, when it is the
  // title of notes that a converter split off into the documents after.
  std::map<std::string, std::size_t> strandedHeadings;

  bool isNote(const std::string& key) const {
    return markedNotes.contains(key) || referenceMarkers.contains(key);
  }
  // Whether a link to this place is a note's reference or a note's way back to it.
  bool linksNote(const BookReference& target) const {
    const std::string key = keyOf(target.path, target.fragment);
    return isNote(key) || referenceIds.contains(key) ||
           (!target.fragment.empty() && notesDocuments.contains(target.path));
  }
  std::u32string_view markerOf(const std::string& key) const {
    const auto found = referenceMarkers.find(key);
    return found == referenceMarkers.end() ? std::u32string_view() : found->second;
  }
};

// A link met in the first reading whose text may be a note's marker. Kept small: a book may
// hold many.
struct SurveyedLink {
  std::uint32_t from;  // the documents, in their order
  std::uint32_t to;
  std::string fragment;
  std::string id;       // of the link, or of the inline element it stands in
  std::u32string core;  // the marker its text makes, if it refers to a note
  bool strict;          // its text makes a marker even if the link may be no reference
  bool marked;          // as a note's reference
  bool afterText;       // in its paragraph
};

// What a document holds, beside its notes and references.
struct DocumentShape {
  bool onlyLinks = false;     // its text, headings aside, is that of links to the book's documents
  bool onlyHeadings = false;  // its only text is in headings
  // The count of headings up to the one that ends it with nothing after, else 0.
  std::size_t endingHeading = 0;
};

// Carries what the first reading finds into the plan.
struct Survey {
  const std::vector<MarkupDocument>& documents;
  const std::map<std::string, std::size_t>& order;  // documents by path
  NotesPlan plan;
  std::deque<SurveyedLink> links;
  std::set<std::string> chapterAnchors;  // ids on headings or before a document's first text
  // The marker a heading's text makes, by "path#id": converters give each note a document whose
  // heading is its marker.
  std::map<std::string, std::u32string> headingMarkers;
  std::vector<DocumentShape> shapes;  // in the documents' order

  void decide();

 private:
  bool leadsToChapter(const std::string& key, std::u32string_view marker) const {
    if (!chapterAnchors.contains(key)) return false;
    const auto heading = headingMarkers.find(key);
    return heading == headingMarkers.end() || heading->second != marker;
  }
  void findContents();
  void findStrandedHeadings();
};

void Survey::decide() {
  for (const SurveyedLink& link : links) {
    const std::string& target = documents[link.to].path;
    const std::string key = keyOf(target, link.fragment);
    const bool certain = link.marked || plan.markedNotes.contains(key);
    // A number at the start of a paragraph is a note's own marker, leading back.
    if (!certain && (!link.afterText || !link.strict)) continue;
    // A link to a heading or a document's start leads to a chapter, not a note, unless the
    // heading is the link's marker again.
    if (!certain && leadsToChapter(key, link.core)) continue;
    plan.referenceMarkers.emplace(key, link.core);
    if (!link.id.empty()) plan.referenceIds.insert(keyOf(documents[link.from].path, link.id));
    if (link.to > link.from && !link.fragment.empty()) plan.notesDocuments.insert(target);
  }
  findContents();
  findStrandedHeadings();
}

// A page of nothing but links into other documents of the book is a table of contents, such as
// the one calibre puts first in the books it converts.
void Survey::findContents() {
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string& path = documents[i].path;
    if (shapes[i].onlyLinks && !plan.notesDocuments.contains(path))
      plan.contentsDocuments.insert(path);
  }
}

// calibre splits a book's notes into documents of their own, leaving their heading behind at the
// end of the document before, or in a document of its own: that heading goes with the notes.
void Survey::findStrandedHeadings() {
  const auto isNotes = [this](std::size_t i) {
    return plan.notesDocuments.contains(documents[i].path);
  };
  std::vector<std::size_t> firstNotes;
  for (std::size_t i = 1; i < documents.size(); ++i) {
    if (isNotes(i) && !isNotes(i - 1)) firstNotes.push_back(i);
  }
  for (std::size_t before : firstNotes) {
    while (before > 0 && shapes[before - 1].onlyHeadings && !isNotes(before - 1)) {
      --before;
      plan.notesDocuments.insert(documents[before].path);
    }
    if (before == 0 || isNotes(before - 1)) continue;
    const std::string& path = documents[before - 1].path;
    if (shapes[before - 1].endingHeading > 0 && !plan.contentsDocuments.contains(path))
      plan.strandedHeadings.emplace(path, shapes[before - 1].endingHeading);
  }
}

class SurveyReader final : public HtmlHandler {
 public:
  SurveyReader(Survey& survey, const MarkupDocument& document, std::size_t index, std::string name)
      : survey_(survey), document_(document), index_(index), name_(std::move(name)) {}

  void startElement(std::string_view name, const HtmlAttributes& attributes) override;
  void endElement(std::string_view name) override;
  void characters(std::string_view utf8) override;
  // What the document holds, once it is read.
  DocumentShape shape() const;

 private:
  struct Frame {
    bool block = false;
    std::string id;  // of an inline element, which a reference inside may stand for
    bool heading = false;
    bool bookLink = false;  // a link to a document of the book
  };

  bool roomFor(std::size_t entries) const { return entries < kMaxNoteReferences; }

  Survey& survey_;
  const MarkupDocument& document_;
  std::size_t index_;
  std::string name_;
  OpenElements<Frame> frames_;
  bool blockHasText_ = false;
  bool documentHasText_ = false;
  std::optional<SurveyedLink> link_;
  std::size_t linkFrame_ = 0;
  std::u32string linkText_;
  int openHeadings_ = 0;
  int openBookLinks_ = 0;
  bool textOutsideLinks_ = false;  // headings aside
  bool textOutsideHeadings_ = false;
  bool linksElsewhere_ = false;    // to other documents of the book
  std::size_t headings_ = 0;       // met so far, skipped ones too
  std::size_t lastHeading_ = 0;    // the count at the last one shown
  bool textSinceHeading_ = false;  // outside it
  bool lastHeadingHasText_ = false;
  std::string headingKey_;  // "path#id" of the open heading, while its text is kept
  std::u32string headingText_;
};

DocumentShape SurveyReader::shape() const {
  DocumentShape shape;
  shape.onlyLinks = linksElsewhere_ && !textOutsideLinks_;
  shape.onlyHeadings = documentHasText_ && !textOutsideHeadings_;
  if (lastHeading_ > 0 && lastHeadingHasText_ && !textSinceHeading_)
    shape.endingHeading = lastHeading_;
  return shape;
}

void SurveyReader::startElement(std::string_view name, const HtmlAttributes& attributes) {
  refuseDeepNesting(frames_.depth(), name_);
  const Traits traits = traitsOf(name, attributes);
  const bool heading = traits.role == Role::Heading;
  if (heading) ++headings_;
  if (!frames_.open(traits.block == Block::Skipped, {traits.block != Block::Inline, {}, heading}))
    return;
  Frame& frame = frames_.innermost();
  if (frame.block) blockHasText_ = false;
  if (heading) {
    ++openHeadings_;
    lastHeading_ = headings_;
    lastHeadingHasText_ = false;
    textSinceHeading_ = false;
    headingKey_ = traits.id.empty() ? std::string() : keyOf(document_.path, traits.id);
    headingText_.clear();
  }
  NotesPlan& plan = survey_.plan;
  if (!traits.id.empty()) {
    const std::string key = keyOf(document_.path, traits.id);
    if (traits.note && roomFor(plan.markedNotes.size())) plan.markedNotes.insert(key);
    if ((traits.role == Role::Heading || !documentHasText_) &&
        roomFor(survey_.chapterAnchors.size()))
      survey_.chapterAnchors.insert(key);
    if (!frame.block) frame.id = traits.id;
  }
  if (traits.note) plan.documentsWithNotes.insert(document_.path);
  if (traits.notesContainer) {
    if (name == "body") {
      plan.notesDocuments.insert(document_.path);
    } else {
      plan.documentsWithNotes.insert(document_.path);
    }
  }
  if (traits.role != Role::Link) return;
  std::optional<BookReference> target = resolveBookReference(document_.path, traits.href);
  if (!target) return;
  const auto to = survey_.order.find(target->path);
  if (to == survey_.order.end()) return;  // not a document of the book
  frame.bookLink = true;
  ++openBookLinks_;
  if (to->second != index_) linksElsewhere_ = true;
  if (link_ || !roomFor(survey_.links.size())) return;
  std::string id(traits.id);
  if (id.empty() && frames_.depth() >= 2) id = frames_.at(frames_.depth() - 2).id;
  link_ = SurveyedLink{static_cast<std::uint32_t>(index_),
                       static_cast<std::uint32_t>(to->second),
                       std::move(target->fragment),
                       std::move(id),
                       {},
                       false,
                       traits.reference,
                       blockHasText_};
  linkFrame_ = frames_.depth() - 1;
  linkText_.clear();
}

void SurveyReader::endElement(std::string_view) {
  const std::optional<Frame> frame = frames_.close();
  if (!frame) return;
  if (frame->block) blockHasText_ = false;
  if (frame->bookLink) --openBookLinks_;
  if (frame->heading && --openHeadings_ == 0 && !headingKey_.empty()) {
    const std::optional<std::u32string> core = noteMarkerCore(headingText_, false);
    if (core && roomFor(survey_.headingMarkers.size()))
      survey_.headingMarkers.emplace(headingKey_, *core);
    headingKey_.clear();
  }
  if (link_ && linkFrame_ == frames_.depth()) {
    if (const std::optional<std::u32string> core = noteMarkerCore(linkText_, true)) {
      link_->core = *core;
      link_->strict = noteMarkerCore(linkText_, false).has_value();
      survey_.links.push_back(std::move(*link_));
    }
    link_.reset();
  }
}

void SurveyReader::characters(std::string_view utf8) {
  if (frames_.skipping()) return;
  const std::u32string characters = common::decodeUtf8Replacing(utf8);
  if (!isVisible(characters)) return;
  blockHasText_ = true;
  documentHasText_ = true;
  if (openHeadings_ > 0) {
    lastHeadingHasText_ = true;
    if (!headingKey_.empty() && headingText_.size() < kMarkerTextLimit) headingText_ += characters;
  } else {
    textSinceHeading_ = true;
    textOutsideHeadings_ = true;
    if (openBookLinks_ == 0) textOutsideLinks_ = true;
  }
  // What is kept of a longer text is enough to tell it is no marker.
  if (link_ && linkText_.size() < kMarkerTextLimit) linkText_ += characters;
}

enum class Reading {
  Text,         // the text, its notes left out
  WholeNotes,   // a notes document, all of it among the notes
  MarkedNotes,  // only the marked notes, among the notes
};

class DocumentReader final : public HtmlHandler {
 public:
  DocumentReader(BlockWalk& walk, const NotesPlan& plan, const MarkupDocument& document,
                 Reading reading, std::string name, BookDescription* description)
      : walk_(walk),
        plan_(plan),
        document_(document),
        reading_(reading),
        name_(std::move(name)),
        description_(description),
        notesStart_(walk.textWritten()) {
    const auto stranded = plan.strandedHeadings.find(document.path);
    if (stranded != plan.strandedHeadings.end()) strandedHeading_ = stranded->second;
  }

  void startElement(std::string_view name, const HtmlAttributes& attributes) override;
  void endElement(std::string_view name) override;
  void characters(std::string_view utf8) override;

 private:
  void open(const Traits& traits);
  // A note whose heading, its marker, opens it: calibre gives each note a document so.
  void openHeadedNote(std::u32string_view marker);
  void readMetadata(const Traits& traits, const HtmlAttributes& attributes);

  BlockWalk& walk_;
  const NotesPlan& plan_;
  const MarkupDocument& document_;
  Reading reading_;
  std::string name_;
  BookDescription* description_;  // filled from the head, when given
  struct OpenElement {
    bool walked;  // opened in the walk
    bool verse;   // a poem or stanza
  };
  std::vector<OpenElement> open_;
  int marked_ = 0;            // open elements of a marked note, when only those are read
  std::uint64_t notesStart_;  // walk_.textWritten() where the current notes began
  bool inTitle_ = false;
  int verse_ = 0;                    // open poems and stanzas
  std::size_t headings_ = 0;         // met so far
  std::size_t strandedHeading_ = 0;  // the count at the notes' heading left here, if any
  // A note that begins at its heading runs on to the next such heading or the end of the
  // element around it, whose depth in open_ this is.
  std::optional<std::size_t> headedNoteAround_;
};

void DocumentReader::startElement(std::string_view name, const HtmlAttributes& attributes) {
  refuseDeepNesting(open_.size(), name_);
  Traits traits = traitsOf(name, attributes);
  if (description_) readMetadata(traits, attributes);
  // The notes' heading goes with the notes, under the one heading of all notes.
  if (traits.role == Role::Heading && ++headings_ == strandedHeading_ && reading_ == Reading::Text)
    traits.block = Block::Skipped;
  if (traits.role == Role::Heading && reading_ == Reading::WholeNotes && !traits.id.empty() &&
      plan_.isNote(keyOf(document_.path, traits.id)))
    openHeadedNote(plan_.markerOf(keyOf(document_.path, traits.id)));
  bool walked = true;
  if (reading_ == Reading::MarkedNotes) {
    walked = marked_ > 0 || traits.note || traits.notesContainer;
    if (walked) ++marked_;
  }
  if (verse_ > 0 && traits.block == Block::Paragraph && traits.role == Role::Plain)
    traits.block = Block::Verse;
  open_.push_back({walked, traits.verse});
  if (traits.verse) ++verse_;
  if (walked) open(traits);
}

void DocumentReader::openHeadedNote(std::u32string_view marker) {
  if (headedNoteAround_ == open_.size()) {
    walk_.close();
    headedNoteAround_.reset();
  }
  if (walk_.insideNote()) return;
  walk_.openNote(marker);
  headedNoteAround_ = open_.size();
}

void DocumentReader::readMetadata(const Traits& traits, const HtmlAttributes& attributes) {
  if (traits.role == Role::Title) inTitle_ = description_->title.empty();
  if (traits.role != Role::Meta || attributes.value("name") != "author") return;
  // The author's name comes whole, not in its parts: it is shown as it is written.
  const std::string_view author = attributes.value("content").value_or("");
  if (author.empty()) return;
  if (description_->authors.empty()) description_->authors.emplace_back();
  appendField(description_->authors.front().nickname, author);
}

void DocumentReader::open(const Traits& traits) {
  if (traits.block == Block::Skipped) {
    walk_.open(Block::Skipped);
    return;
  }
  const std::string key = traits.id.empty() ? std::string() : keyOf(document_.path, traits.id);
  if (reading_ == Reading::Text) {
    if (traits.note || traits.notesContainer) {
      walk_.open(Block::Skipped);
      return;
    }
    if (traits.role == Role::Heading) walk_.beginChapter();
  } else {
    if (traits.notesContainer) notesStart_ = walk_.textWritten();
    // The notes' own title gives way to the one heading of all notes.
    if (traits.role == Role::Heading && !walk_.insideNote() && walk_.textWritten() == notesStart_) {
      walk_.open(Block::Skipped);
      return;
    }
    if (!walk_.insideNote() && (traits.note || (!key.empty() && plan_.isNote(key)))) {
      const std::u32string_view marker = key.empty() ? std::u32string_view() : plan_.markerOf(key);
      if (traits.block != Block::Inline && traits.block != Block::Cell) {
        walk_.openNote(marker);
        return;
      }
      walk_.markNote(marker);
    }
    if (traits.role == Role::Heading && walk_.insideNote()) {
      walk_.openNoteTitle();
      return;
    }
  }
  switch (traits.role) {
    case Role::List:
      walk_.openList(traits.ordered, traits.start);
      return;
    case Role::ListItem:
      walk_.openListItem();
      return;
    case Role::Link: {
      // The plan has told references from other links already.
      const std::optional<BookReference> target = resolveBookReference(document_.path, traits.href);
      if (traits.reference || (target && plan_.linksNote(*target))) {
        walk_.openLink(true);
        return;
      }
      break;
    }
    default:
      break;
  }
  walk_.open(traits.block);
}

void DocumentReader::endElement(std::string_view) {
  if (open_.empty()) return;
  const OpenElement element = open_.back();
  open_.pop_back();
  inTitle_ = false;
  if (element.verse) --verse_;
  if (headedNoteAround_ && open_.size() < *headedNoteAround_) {
    walk_.close();
    headedNoteAround_.reset();
  }
  if (!element.walked) return;
  walk_.close();
  if (reading_ == Reading::MarkedNotes) --marked_;
}

void DocumentReader::characters(std::string_view utf8) {
  if (inTitle_) appendField(description_->title, utf8);
  if (open_.empty() || !open_.back().walked) return;
  walk_.text(common::decodeUtf8Replacing(utf8));
}

}  // namespace

MarkupImport importMarkupDocuments(const std::vector<MarkupDocument>& documents,
                                   const std::optional<TextEncoding>& forced,
                                   const std::string& name, DeviceTextWriter& writer,
                                   const ProgressCallback& progress) {
  MarkupImport result;
  // Messages name the document within a book of several.
  const auto nameOf = [&](std::size_t i) {
    return documents.size() > 1 ? name + " (" + documents[i].path + ")" : name;
  };
  std::uint64_t total = 0;
  std::map<std::string, std::size_t> order;
  std::vector<HtmlEncoding> encodings;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    total += documents[i].size;
    order.emplace(documents[i].path, i);
    encodings.push_back(htmlEncodingOf(documents[i].open, forced, nameOf(i)));
  }
  if (!encodings.empty()) result.encoding = encodings.front().description;
  std::string_view stage;
  std::uint64_t done = 0;
  const std::function<void(std::size_t)> count = [&](std::size_t bytes) {
    done += bytes;
    if (progress) progress(stage, done, total);
  };
  const auto parse = [&](std::size_t i, HtmlHandler& handler) {
    CountingSource source(documents[i].open(), count);
    parseHtml(source, encodings[i].parserName, encodings[i].byteOrderMark, handler);
  };

  Survey survey{documents, order, {}, {}, {}, {}, {}};
  stage = "checking";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SurveyReader reader(survey, documents[i], i, nameOf(i));
    parse(i, reader);
    survey.shapes.push_back(reader.shape());
  }
  survey.decide();
  const NotesPlan& plan = survey.plan;

  BlockWalk walk(writer);
  stage = "converting";
  done = 0;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string& path = documents[i].path;
    if (plan.notesDocuments.contains(path) || plan.contentsDocuments.contains(path)) continue;
    walk.beginChapter();
    DocumentReader reader(walk, plan, documents[i], Reading::Text, nameOf(i),
                          i == 0 ? &result.description : nullptr);
    parse(i, reader);
  }
  stage = "collecting notes";
  done = 0;
  bool notesBegun = false;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const std::string& path = documents[i].path;
    const bool whole = plan.notesDocuments.contains(path);
    if (!whole && !plan.documentsWithNotes.contains(path)) continue;
    if (!notesBegun) walk.beginNotes();
    notesBegun = true;
    DocumentReader reader(walk, plan, documents[i],
                          whole ? Reading::WholeNotes : Reading::MarkedNotes, nameOf(i), nullptr);
    parse(i, reader);
  }
  writer.finish();
  result.notes = walk.notes();
  return result;
}

BookReading readHtml(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                     const ProgressCallback& progress) {
  const std::filesystem::path& path = book.path;
  const MarkupDocument document{path.filename().string(),
                                [&path]() { return std::make_unique<FileSource>(path); },
                                FileSource(path).size()};
  const MarkupImport html =
      importMarkupDocuments({document}, options.encoding, path.string(), writer, progress);
  BookReading reading{html.description, html.notes, writer.chapterStarts(),
                      "HTML in " + html.encoding};
  // A document seldom names its author; its file's name may.
  if (reading.description.authors.empty()) reading.description.authors = book.named.authors;
  return reading;
}

Recognition recogniseHtml(std::string_view start) {
  const std::string lowered = common::asciiLowered(start);
  const std::size_t first = lowered.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  const bool html = first != std::string::npos && lowered[first] == '<' &&
                    (lowered.find("<html") != std::string::npos ||
                     lowered.find("<!doctype html") != std::string::npos);
  return html ? Recognition::Likely : Recognition::No;
}

}  // namespace vexo::tools
