// The text of an ODT document's content.xml laid out by the block walk
// (tools/device_text/block_walk.h): text:h and paragraphs of heading styles set apart, each a
// chapter's start; lists, a table row as a paragraph of its cells, line breaks, tabs and spaces
// (text:s). Fields keep their shown text. Comments (office:annotation) and the tracked changes'
// record, which holds the deleted text, are left out; inserted text stays where it stands.
// Notes stand inline: the text shows each note's citation as a marker ("[1]"), and a second
// reading takes the notes' bodies, each opened by its marker.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/device_text/block_walk.h"
#include "tools/readers/office/odt_styles.h"
#include "tools/readers/office/office_xml.h"

namespace vexo::tools {

class OdtText {
 public:
  OdtText(BlockWalk& walk, const OdtStyles& styles) : walk_(walk), styles_(styles) {}

  void readText(OfficeXml& xml);
  void readNotes(OfficeXml& xml);
  // Whether the text held notes, read by readNotes().
  bool sawNotes() const { return sawNotes_; }

 private:
  enum class Role : std::uint8_t { Plain, Paragraph, Cell, List, Citation, NoteBody };
  struct Element {
    Role role = Role::Plain;
    int closes = 0;
  };

  void read(OfficeXml& xml);
  void start(OfficeXml& xml);
  void end();
  void skip() { skipped_ = 1; }
  bool walking() const { return !notes_ || noteBodies_ > 0; }

  BlockWalk& walk_;
  const OdtStyles& styles_;
  bool notes_ = false;  // reading the notes' bodies, not the text
  bool sawNotes_ = false;
  std::vector<Element> open_;
  struct OpenList {
    std::string style;
    std::int64_t next;  // the number its next item gets
  };
  std::vector<OpenList> lists_;  // innermost last
  // Where the last list of each style ended, for one that continues its numbering; at most
  // kMaxOfficeStyles.
  std::map<std::string, std::int64_t> continued_;
  int skipped_ = 0;
  int paragraphs_ = 0;  // open text:p and text:h
  int cells_ = 0;
  int citations_ = 0;
  int noteBodies_ = 0;
  std::u32string citation_;  // of the note being read
};

}  // namespace vexo::tools
