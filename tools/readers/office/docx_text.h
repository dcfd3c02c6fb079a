// The text of a DOCX document's parts (word/document.xml, footnotes.xml, endnotes.xml) laid out
// by the block walk (tools/device_text/block_walk.h). Paragraphs of heading styles are set apart
// and begin chapters; numbered and bulleted paragraphs are list items; a table row is a paragraph
// of its cells; line breaks break lines and tabs are spaces. A field keeps its result, not its
// instructions; deleted and moved-away text, hidden text, images, comments' anchors, page and
// section breaks are left out, inserted text and text boxes kept. Footnote and endnote
// references become markers where they stand ("[1]", endnotes "[i]" as Word numbers them, or the
// reference's own mark); the notes are read after the text, each opened by its marker.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/device_text/block_walk.h"
#include "tools/readers/office/docx_styles.h"
#include "tools/readers/office/office_xml.h"

namespace vexo::tools {

enum class DocxNoteKind { Footnote, Endnote };

class DocxText {
 public:
  DocxText(BlockWalk& walk, const DocxStyles& styles) : walk_(walk), styles_(styles) {}

  // The document's body, every note reference in it given its marker.
  void readBody(OfficeXml& xml);
  // The notes of one kind that the body refers to, in their part's order.
  void readNotes(OfficeXml& xml, DocxNoteKind kind);

 private:
  enum class Role : std::uint8_t {
    Plain,
    Paragraph,
    Properties,
    Run,
    RunProperties,
    Cell,
    Text,
    Note,
  };
  struct Element {
    Role role = Role::Plain;
    int closes = 0;  // walk frames it opened, to close at its end
  };
  struct Paragraph {
    std::size_t element;  // its index in open_
    std::string style;
    std::optional<DocxNumbering> numbering;
    bool outline = false;  // given an outline level of its own
    bool opened = false;   // laid out in the walk
  };
  struct OpenList {
    std::string list;  // its definition
    int level;
  };
  enum class Field : std::uint8_t { Instructions, Result };

  void read(OfficeXml& xml);
  void start(OfficeXml& xml);
  void startNote(OfficeXml& xml);
  void end();
  void startInParagraphProperties(OfficeXml& xml);
  void openParagraph();
  void openListItemFor(const DocxNumbering& numbering);
  void closeLists();
  void reference(OfficeXml& xml, DocxNoteKind kind);
  void skip() { skipped_ = 1; }
  void showText(const std::u32string& text);
  void showMarker(const std::u32string& marker);
  bool showsText() const;

  BlockWalk& walk_;
  const DocxStyles& styles_;
  std::vector<Element> open_;
  std::vector<Paragraph> paragraphs_;               // open, a text box's inside the one holding it
  DocxNoteKind noteKind_ = DocxNoteKind::Footnote;  // of the notes being read
  int cells_ = 0;                                   // open table cells
  int paragraphProperties_ = 0;                     // open w:pPr of the paragraph
  int runProperties_ = 0;                           // open w:rPr of a run
  bool runHidden_ = false;                          // the run is hidden text
  // The note whose reference's custom mark the next text is.
  std::optional<std::pair<DocxNoteKind, std::string>> customMark_;
  int skipped_ = 0;       // depth inside an element left out with all it holds
  int textElements_ = 0;  // open w:t
  std::vector<Field> fields_;
  std::vector<OpenList> lists_;
  // The last number given at each level of each list definition, and the lists (w:num) whose
  // own start has begun them anew.
  std::map<std::pair<std::string, int>, std::int64_t> listCounters_;
  std::set<std::pair<std::string, int>> restarted_;
  // Markers of the notes referred to, by kind and w:id.
  std::map<std::pair<DocxNoteKind, std::string>, std::u32string> markers_;
  std::uint64_t footnotes_ = 0;
  std::uint64_t endnotes_ = 0;
};

}  // namespace vexo::tools
