/*
 * Turns content.xml's events into calls on the block walk, in one of two readings: the text with
 * its note citations as links, or the note bodies alone. start() pushes an Element for each
 * element it does not skip, with the number of walk blocks it opened; end() pops it, takes back
 * its counter and closes those blocks. The counters of open paragraphs, cells, citations and note
 * bodies decide what a piece of text or a nested element becomes. Skipped elements are tracked by
 * depth only and never reach the stack.
 */
#include "tools/readers/office/odt_text.h"

#include <algorithm>

#include "common/utf8.h"
#include "tools/device_text/note_marker.h"
#include "tools/files/input_limits.h"

namespace vexo::tools {
namespace {

constexpr std::string_view text = kOdfTextNamespace;
constexpr std::string_view kTableNamespace = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOfficeNamespace = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kDrawNamespace = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view kSvgNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";

struct LeftOut {
  std::string_view namespaceUri;
  std::string_view name;
};

// Left out with everything they hold: styles and declarations, comments, the tracked changes'
// record of deletions, images and their descriptions, forms and scripts.
constexpr LeftOut kLeftOut[] = {
    {kOfficeNamespace, "automatic-styles"},
    {kOfficeNamespace, "font-face-decls"},
    {kOfficeNamespace, "scripts"},
    {kOfficeNamespace, "forms"},
    {kOfficeNamespace, "annotation"},
    {kOfficeNamespace, "binary-data"},
    {kOfficeNamespace, "event-listeners"},
    {text, "tracked-changes"},
    {text, "sequence-decls"},
    {text, "variable-decls"},
    {text, "user-field-decls"},
    {text, "dde-connection-decls"},
    {text, "ruby-text"},
    {kTableNamespace, "table-columns"},
    {kTableNamespace, "table-column"},
    {kDrawNamespace, "image"},
    {kDrawNamespace, "object"},
    {kDrawNamespace, "object-ole"},
    {kSvgNamespace, "title"},
    {kSvgNamespace, "desc"},
};

// Both namespace and name must match, so SVG's "title" is dropped while a "title" of another
// namespace is not.
bool isLeftOut(const OfficeXml& xml) {
  return std::any_of(std::begin(kLeftOut), std::end(kLeftOut), [&xml](const LeftOut& element) {
    return xml.is(element.namespaceUri, element.name);
  });
}

}  // namespace

void OdtText::readText(OfficeXml& xml) {
  notes_ = false;
  read(xml);
}

// Needs an OfficeXml opened anew on the part, as events already pulled do not come back. Outside a
// note body walking() is false here, so the main text lays out nothing.
void OdtText::readNotes(OfficeXml& xml) {
  notes_ = true;
  read(xml);
}

void OdtText::read(OfficeXml& xml) {
  while (xml.next()) {
    switch (xml.event()) {
      case XmlEvent::Start:
        start(xml);
        break;
      case XmlEvent::End:
        end();
        break;
      case XmlEvent::Text: {
        // Text outside paragraphs is the white space between elements, which would otherwise show
        // up as stray spaces.
        if (skipped_ > 0 || paragraphs_ == 0) break;
        const std::optional<std::u32string> characters = common::decodeUtf8(xml.text());
        if (!characters) break;
        // In the notes' reading the citation's text is gathered for the marker that opens the
        // body, not written out.
        if (notes_ && citations_ > 0) {
          if (citation_.size() < kMarkerTextLimit) citation_ += *characters;
        } else if (walking()) {
          walk_.text(*characters);
        }
        break;
      }
    }
  }
}

void OdtText::start(OfficeXml& xml) {
  // Counts the depth inside a skipped element, which skip() set to 1: a child raises it to 2, the
  // child's end brings it back to 1, and the element's own end to 0.
  if (skipped_ > 0) {
    ++skipped_;
    return;
  }
  if (isLeftOut(xml)) return skip();
  Element element;
  const std::string_view name = xml.localName();
  const bool walk = walking();
  if (xml.namespaceUri() == text) {
    if (name == "h" || name == "p") {
      element.role = Role::Paragraph;
      // Counted even when nothing is laid out: a citation stands inside a paragraph of the main
      // text, and read() drops text while this is 0.
      ++paragraphs_;
      if (walk) {
        const bool heading =
            name == "h" || styles_.isHeading(xml.attribute(text, "style-name").value_or(""));
        element.closes = 1;
        // Cells come before headings, so a heading inside a table starts no chapter.
        if (cells_ > 0) {
          walk_.open(Block::Cell);
        } else if (heading && !walk_.insideNote()) {
          walk_.beginChapter();
          walk_.open(Block::SetApart);
        } else {
          walk_.open(Block::Paragraph);
        }
      }
    } else if (name == "list" && walk) {
      std::string style = xml.attribute(text, "style-name").value_or("");
      // A nested list often names no style and takes that of the list around it, looked up one
      // level deeper.
      if (style.empty() && !lists_.empty()) style = lists_.back().style;
      const int level = static_cast<int>(lists_.size()) + 1;
      const OdtListLevel format = styles_.levelOf(style, level);
      std::int64_t start = format.start;
      // Writer splits a list that a paragraph interrupts, the second part counting on.
      const bool continues = xml.attribute(text, "continue-numbering") == "true" ||
                             xml.attribute(text, "continue-list").has_value();
      // Only an outermost list counts on. Three items from 1 leave `next` at 4, so a later list of
      // the same style that continues starts at 4.
      if (const auto last = continued_.find(style);
          continues && level == 1 && last != continued_.end())
        start = last->second;
      lists_.push_back({style, start});
      walk_.openList(format.ordered, start);
      element = {Role::List, 1};
    } else if (name == "list-item" && walk) {
      if (!lists_.empty()) ++lists_.back().next;
      walk_.openListItem();
      element.closes = 1;
    } else if (name == "list-header" && walk) {
      // A list header is laid out as a plain paragraph and leaves the list's next number alone.
      walk_.open(Block::Paragraph);
      element.closes = 1;
    } else if (name == "line-break" && walk) {
      walk_.open(Block::LineBreak);
      element.closes = 1;
    } else if ((name == "tab" || name == "s") && walk) {
      walk_.text(U" ");
    } else if (name == "note") {
      sawNotes_ = true;
      // The citation comes before the body within a note, so clearing here leaves note-body with
      // its own note's citation only.
      citation_.clear();
    } else if (name == "note-citation") {
      element.role = Role::Citation;
      ++citations_;
      if (!notes_) {
        walk_.openLink(true);
        element.closes = 1;
      }
    } else if (name == "note-body") {
      // The text's reading passes over bodies, and the notes' reading passes over a body nested in
      // another one.
      if (!notes_ || noteBodies_ > 0) return skip();
      element = {Role::NoteBody, 1};
      ++noteBodies_;
      walk_.openNote(noteMarkerCore(citation_, true).value_or(U""));
    }
  } else if (xml.namespaceUri() == kTableNamespace && walk) {
    if (name == "table") {
      walk_.open(Block::SetApart);
      element.closes = 1;
    } else if (name == "table-row") {
      walk_.open(Block::Paragraph);
      element.closes = 1;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      // The cell opens no block itself: the paragraphs inside it do, seeing that cells_ is above
      // 0.
      element.role = Role::Cell;
      ++cells_;
    }
  }
  // Unknown elements are pushed too, as Plain with nothing to close; without them end() would pop
  // the wrong entry.
  open_.push_back(element);
}

void OdtText::end() {
  if (skipped_ > 0) {
    --skipped_;
    return;
  }
  if (open_.empty()) return;
  const Element element = open_.back();
  open_.pop_back();
  switch (element.role) {
    case Role::Paragraph:
      --paragraphs_;
      break;
    case Role::Cell:
      --cells_;
      break;
    case Role::List:
      // Nested lists leave no number behind. Once the map is full, styles already in it are still
      // updated.
      if (lists_.size() == 1 &&
          (continued_.size() < kMaxOfficeStyles || continued_.contains(lists_.back().style)))
        continued_[lists_.back().style] = lists_.back().next;
      lists_.pop_back();
      break;
    case Role::Citation:
      --citations_;
      break;
    case Role::NoteBody:
      --noteBodies_;
      break;
    case Role::Plain:
      break;
  }
  // The number was fixed when the element started, since walking() may have changed by now: a note
  // body's counter has just dropped, yet its block must still be closed.
  for (int i = 0; i < element.closes; ++i) walk_.close();
}

}  // namespace vexo::tools
