/*
 * Turns the XML events of a part into nested blocks on the walk. For each start tag the code
 * either pushes one entry on open_ or begins skipping, and end() uses that entry to undo counters
 * and close walk frames, so the two must stay in step. A paragraph is laid out late, at its first
 * run or at its end, because its properties decide whether it is a heading, a list item or plain.
 * The body has to be read before the notes: references fill markers_, and notes without a marker
 * are passed over.
 */
#include "tools/readers/office/docx_text.h"

#include <algorithm>
#include <charconv>

#include "common/utf8.h"
#include "tools/device_text/note_marker.h"
#include "tools/files/input_limits.h"

namespace vexo::tools {
namespace {

constexpr std::string_view w = kWordNamespace;
constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Fields nest a few deep at most; deeper ones count as the innermost.
constexpr std::size_t kFieldDepthLimit = 64;
constexpr int kListLevels = 9;

// Left out with everything they hold: properties, deletions, embedded objects, field
// instructions, comments' anchors, ruby text. Drawings are read for their text boxes' paragraphs;
// the rest of them holds no w:t.
constexpr std::string_view kLeftOut[] = {
    "rPr",        "sectPr",           "tblPr",         "tblGrid",         "trPr",
    "tcPr",       "tblPrEx",          "del",           "moveFrom",        "delText",
    "instrText",  "delInstrText",     "object",        "sdtPr",           "sdtEndPr",
    "rt",         "fldData",          "customXmlPr",   "footnotePr",      "endnotePr",
    "background", "commentReference", "annotationRef", "headerReference", "footerReference",
};

bool isLeftOut(std::string_view name) {
  return std::find(std::begin(kLeftOut), std::end(kLeftOut), name) != std::end(kLeftOut);
}

std::u32string decimalMarker(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  return std::u32string(digits.begin(), digits.end());
}

// Word numbers endnotes i, ii, iii unless told otherwise.
std::u32string romanMarker(std::uint64_t number) {
  // Largest first, with the subtractive pairs as entries of their own, so that taking the biggest
  // that fits is enough: 14 takes x, leaving 4, which is iv, giving "xiv".
  static constexpr struct {
    std::uint64_t value;
    std::u32string_view digits;
  } kDigits[] = {{1000, U"m"}, {900, U"cm"}, {500, U"d"}, {400, U"cd"}, {100, U"c"},
                 {90, U"xc"},  {50, U"l"},   {40, U"xl"}, {10, U"x"},   {9, U"ix"},
                 {5, U"v"},    {4, U"iv"},   {1, U"i"}};
  // Four thousand would need a fourth m in a row, so decimal digits take over from there.
  if (number >= 4000) return decimalMarker(number);
  std::u32string marker;
  for (const auto& digit : kDigits) {
    for (; number >= digit.value; number -= digit.value) marker += digit.digits;
  }
  return marker;
}

}  // namespace

void DocxText::readBody(OfficeXml& xml) {
  read(xml);
  // A list stays open between its items, so one that ends the document has nothing after it to
  // close it.
  closeLists();
}

void DocxText::readNotes(OfficeXml& xml, DocxNoteKind kind) {
  // Set before reading: the same w:id may occur among footnotes and endnotes, and startNote tells
  // them apart by this kind.
  noteKind_ = kind;
  read(xml);
  closeLists();
}

void DocxText::read(OfficeXml& xml) {
  while (xml.next()) {
    switch (xml.event()) {
      case XmlEvent::Start:
        start(xml);
        break;
      case XmlEvent::End:
        end();
        break;
      case XmlEvent::Text:
        // Only text inside w:t counts, which keeps out the white space between elements. Text that
        // does not decode is dropped.
        if (textElements_ > 0 && showsText()) {
          if (const std::optional<std::u32string> text = common::decodeUtf8(xml.text()))
            showText(*text);
        }
        break;
    }
  }
}

void DocxText::showText(const std::u32string& text) {
  // The text that follows a reference with a custom mark is the mark ("*").
  if (customMark_) {
    const auto marker = markers_.find(*customMark_);
    customMark_.reset();
    if (marker != markers_.end() && isVisible(text)) {
      // Replaces the number in markers_ as well, so that the note itself later opens with the same
      // mark as its reference.
      marker->second = text.substr(0, kMarkerTextLimit);
      showMarker(marker->second);
      return;
    }
  }
  walk_.text(text);
}

void DocxText::showMarker(const std::u32string& marker) {
  walk_.openLink(true);
  walk_.text(marker);
  walk_.close();
}

bool DocxText::showsText() const {
  // One field still in its instructions hides everything nested in it, results too: with fields_
  // at Instructions, Result nothing shows until the outer field reaches its own result.
  return skipped_ == 0 && !runHidden_ &&
         std::find(fields_.begin(), fields_.end(), Field::Instructions) == fields_.end();
}

void DocxText::start(OfficeXml& xml) {
  // Counts depth while skipping: the left-out element sets 1, a child makes it 2, and the two end
  // tags bring it back to 0. Nothing is pushed on open_ meanwhile.
  if (skipped_ > 0) {
    ++skipped_;
    return;
  }
  const std::string_view name = xml.localName();
  if (xml.namespaceUri() == kCompatibilityNamespace) {
    // Of the alternatives, the choice is read, not the fallback that repeats it.
    if (name == "Fallback") return skip();
    open_.push_back({});
    return;
  }
  if (xml.namespaceUri() != w) {
    // Elements of other namespaces are entered, not skipped, since a drawing may hold a text box
    // with Word paragraphs.
    open_.push_back({});
    return;
  }
  // A tracked change of formatting keeps the properties as they were: not those to show.
  if ((paragraphProperties_ > 0 || runProperties_ > 0) &&
      (name == "pPrChange" || name == "rPrChange"))
    return skip();
  // Comes before the run and left-out checks, so a w:rPr in here, which formats the paragraph
  // mark, cannot hide the paragraph's runs.
  if (paragraphProperties_ > 0) {
    startInParagraphProperties(xml);
    open_.push_back({});
    return;
  }
  if (runProperties_ > 0) {
    // Hidden text (w:vanish) shows neither on screen nor on paper.
    const std::string value = xml.attribute(w, "val").value_or("true");
    if (name == "vanish" && value != "0" && value != "false" && value != "off") runHidden_ = true;
    open_.push_back({});
    return;
  }
  // Has to stand before isLeftOut, which lists rPr: only the properties directly inside a run are
  // looked into.
  if (name == "rPr" && !open_.empty() && open_.back().role == Role::Run) {
    ++runProperties_;
    open_.push_back({Role::RunProperties, 0});
    return;
  }
  if (isLeftOut(name)) return skip();
  Element element;
  if (name == "p") {
    element.role = Role::Paragraph;
    // The index is right only because this element is pushed at the end of the method, when open_
    // still has this size.
    paragraphs_.push_back({open_.size(), {}, std::nullopt, false, false});
  } else if (name == "pPr") {
    // Once the paragraph is laid out, properties could no longer change its block. Without a
    // paragraph, startInParagraphProperties would have none to write to.
    if (paragraphs_.empty() || paragraphs_.back().opened) return skip();
    element.role = Role::Properties;
    ++paragraphProperties_;
  } else if (name == "footnote" || name == "endnote") {
    return startNote(xml);
  } else if (name == "tbl") {
    // A table in a text box lies inside the paragraph holding the box, whose list must stay open
    // around it.
    if (paragraphs_.empty()) closeLists();
    walk_.open(Block::SetApart);
    element.closes = 1;
  } else if (name == "tr") {
    walk_.open(Block::Paragraph);
    element.closes = 1;
  } else if (name == "tc") {
    element.role = Role::Cell;
    // Opens no walk frame: the count alone makes openParagraph lay out the cell's paragraphs as
    // parts of the row.
    ++cells_;
  } else if (!paragraphs_.empty()) {
    // Properties come ahead of the runs, so by now the paragraph's style and numbering are known.
    if (name == "r" || name == "t") openParagraph();
    if (name == "r") {
      element.role = Role::Run;
    } else if (name == "t") {
      element.role = Role::Text;
      ++textElements_;
    } else if (name == "tab" || name == "ptab") {
      openParagraph();
      if (showsText()) walk_.text(U" ");
    } else if (name == "br" || name == "cr") {
      openParagraph();
      const std::string type = xml.attribute(w, "type").value_or("textWrapping");
      if (showsText() && (type == "page" || type == "column")) {
        // The break itself is dropped, but a space keeps the words on its two sides from running
        // together.
        walk_.text(U" ");
      } else if (showsText()) {
        walk_.open(Block::LineBreak);
        walk_.close();
      }
    } else if (name == "noBreakHyphen") {
      openParagraph();
      if (showsText()) walk_.text(U"-");
    } else if (name == "sym") {
      openParagraph();
      // Symbol fonts' characters stand in the private use area: nothing the font can show.
      const std::string code = xml.attribute(w, "char").value_or("");
      std::uint32_t character = 0;
      const auto [end, error] =
          std::from_chars(code.data(), code.data() + code.size(), character, 16);
      // The code is hexadecimal: "2022" is shown as a bullet, while "F0B7" lies above the limit
      // and is dropped.
      if (error == std::errc() && character > 0x20 && character < 0xE000 && showsText())
        walk_.text(std::u32string(1, static_cast<char32_t>(character)));
    } else if (name == "footnoteReference") {
      reference(xml, DocxNoteKind::Footnote);
    } else if (name == "endnoteReference") {
      reference(xml, DocxNoteKind::Endnote);
    } else if (name == "fldChar") {
      const std::string type = xml.attribute(w, "fldCharType").value_or("");
      // A field goes from Instructions at begin to Result at separate and is gone at end. The
      // stack outlives paragraphs, so a result may run over several of them.
      if (type == "begin" && fields_.size() < kFieldDepthLimit)
        fields_.push_back(Field::Instructions);
      if (type == "separate" && !fields_.empty()) fields_.back() = Field::Result;
      if (type == "end" && !fields_.empty()) fields_.pop_back();
    }
  }
  open_.push_back(element);
}

void DocxText::startNote(OfficeXml& xml) {
  const std::string type = xml.attribute(w, "type").value_or("normal");
  const auto marker = markers_.find({noteKind_, xml.attribute(w, "id").value_or("")});
  // Separators and notes nothing refers to are no notes to read.
  if (type != "normal" || marker == markers_.end()) return skip();
  walk_.openNote(marker->second);
  // Pushes its own entry, since start() returns straight after the call. The 1 is the frame
  // openNote has opened.
  open_.push_back({Role::Note, 1});
}

void DocxText::startInParagraphProperties(OfficeXml& xml) {
  const std::string_view name = xml.localName();
  if (xml.namespaceUri() != w) return;
  Paragraph& paragraph = paragraphs_.back();
  if (name == "pStyle") {
    paragraph.style = xml.attribute(w, "val").value_or("");
  } else if (name == "numId") {
    if (!paragraph.numbering) paragraph.numbering.emplace();
    paragraph.numbering->numId = xml.attribute(w, "val").value_or("");
  } else if (name == "ilvl") {
    if (!paragraph.numbering) paragraph.numbering.emplace();
    // Keeps levels within 0 to 8: a level of 12 becomes 8, a negative or unreadable one 0.
    paragraph.numbering->level = static_cast<int>(std::clamp<std::int64_t>(
        decimalOf(xml.attribute(w, "val")).value_or(0), 0, kListLevels - 1));
  } else if (name == "outlineLvl") {
    const std::optional<std::int64_t> level = decimalOf(xml.attribute(w, "val"));
    paragraph.outline = level && *level >= 0 && *level < 9;
  }
}

void DocxText::end() {
  if (skipped_ > 0) {
    --skipped_;
    return;
  }
  if (open_.empty()) return;
  Element element = open_.back();
  switch (element.role) {
    case Role::Paragraph:
      // An empty paragraph has had no run to lay it out, so it happens here. The element was
      // copied before this, so the count of frames must be fetched again from open_.
      openParagraph();
      element.closes = open_.back().closes;
      paragraphs_.pop_back();
      break;
    case Role::Properties:
      --paragraphProperties_;
      break;
    case Role::Cell:
      --cells_;
      break;
    case Role::Text:
      --textElements_;
      break;
    case Role::Run:
      runHidden_ = false;
      break;
    case Role::RunProperties:
      --runProperties_;
      break;
    case Role::Note:
      // The lists were opened inside the note, so they must be closed before the note's own frame,
      // which is closed below.
      closeLists();
      break;
    case Role::Plain:
      break;
  }
  open_.pop_back();
  for (int i = 0; i < element.closes; ++i) walk_.close();
}

void DocxText::openParagraph() {
  // Called from many places, so a second call for the same paragraph does nothing.
  if (paragraphs_.empty() || paragraphs_.back().opened) return;
  Paragraph& paragraph = paragraphs_.back();
  paragraph.opened = true;
  Element& element = open_[paragraph.element];
  // Each branch below opens one frame for the paragraph itself. Frames of lists are counted in
  // lists_ instead, because they outlast the paragraph.
  element.closes = 1;
  // A table row is a paragraph of its cells, each cell's paragraphs apart by a space.
  if (cells_ > 0) {
    walk_.open(Block::Cell);
    return;
  }
  // A text box's paragraphs stand inside the paragraph that holds it: neither headings nor
  // list items, which would end the lists it may be part of.
  if (paragraphs_.size() > 1) {
    walk_.open(Block::Paragraph);
    return;
  }
  if (paragraph.outline || styles_.isHeading(paragraph.style)) {
    // Closed first, or the heading would end up inside the last list item.
    closeLists();
    walk_.beginChapter();
    walk_.open(Block::SetApart);
    return;
  }
  // The paragraph's own numbering wins over its style's, even a "0", which makes it an ordinary
  // paragraph.
  std::optional<DocxNumbering> numbering = paragraph.numbering;
  if (!numbering) numbering = styles_.numberingOf(paragraph.style);
  if (numbering && !numbering->numId.empty() && numbering->numId != "0") {
    openListItemFor(*numbering);
    return;
  }
  closeLists();
  walk_.open(Block::Paragraph);
}

void DocxText::openListItemFor(const DocxNumbering& numbering) {
  const int level = numbering.level;
  const DocxListLevel format = styles_.levelOf(numbering);
  // The insertion succeeds once for each list and level, so only the first such item restarts;
  // later ones count on.
  const bool restart = format.restart && restarted_.size() < kMaxOfficeStyles &&
                       restarted_.insert({numbering.numId, level}).second;
  // Closes deeper lists, and one at the same level if it has another definition or must restart. A
  // shallower list stays open, and the new one nests inside it.
  while (!lists_.empty() &&
         (lists_.back().level > level ||
          (lists_.back().level == level && (lists_.back().list != format.list || restart)))) {
    walk_.close();
    lists_.pop_back();
  }
  // An item restarts the numbering of the levels below it.
  for (auto counter = listCounters_.lower_bound({format.list, level + 1});
       counter != listCounters_.end() && counter->first.first == format.list;)
    counter = listCounters_.erase(counter);
  const std::pair<std::string, int> key{format.list, level};
  const auto counter = listCounters_.find(key);
  // Counters survive the closing of a list: with a start of 3, items 3 and 4, a plain paragraph
  // and another item, the list opens again at 5.
  const std::int64_t number = restart                          ? *format.restart
                              : counter == listCounters_.end() ? format.start
                                                               : counter->second + 1;
  // If the loop left a list of this level open, it is the right one and the item simply joins it.
  if (lists_.empty() || lists_.back().level < level) {
    walk_.openList(format.ordered, number);
    lists_.push_back({format.list, level});
  }
  if (counter != listCounters_.end()) {
    counter->second = number;
  } else if (listCounters_.size() < kMaxOfficeStyles) {
    listCounters_.emplace(key, number);
  }
  walk_.openListItem();
}

void DocxText::closeLists() {
  for (; !lists_.empty(); lists_.pop_back()) walk_.close();
}

void DocxText::reference(OfficeXml& xml, DocxNoteKind kind) {
  openParagraph();
  // Checked before a number is given, so a reference in hidden text does not use one up.
  if (!showsText()) return;
  const std::pair<DocxNoteKind, std::string> key{kind, xml.attribute(w, "id").value_or("")};
  auto marker = markers_.find(key);
  if (marker == markers_.end()) {
    // Past the limit a reference gets no marker, and its note is then left out too unless another
    // reference already gave it one.
    if (markers_.size() >= kMaxNoteReferences) return;
    marker = markers_
                 .emplace(key, kind == DocxNoteKind::Footnote ? decimalMarker(++footnotes_)
                                                              : romanMarker(++endnotes_))
                 .first;
  }
  const std::string custom = xml.attribute(w, "customMarkFollows").value_or("0");
  if (custom == "1" || custom == "true" || custom == "on") {
    // The marker entry must already exist, since showText looks it up to put the mark that follows
    // in its place.
    customMark_ = key;
    return;
  }
  showMarker(marker->second);
}

}  // namespace vexo::tools
