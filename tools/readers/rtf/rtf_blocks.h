// An RTF document's paragraphs, line breaks, table cells and rows, and notes, as blocks of the
// walk EPUB books go through (tools/device_text/block_walk.h). RTF says where a paragraph or a
// cell ends, not where it begins: a block opens with its first text, as that text's paragraph
// properties say (a heading, a table's cell), and closes at its end.
#pragma once

#include <string_view>

#include "tools/device_text/block_walk.h"

namespace vexo::tools {

// What a paragraph is, as its properties say when its text begins.
struct RtfParagraphKind {
  bool heading = false;
  bool inTable = false;
};

class RtfBlocks {
 public:
  explicit RtfBlocks(BlockWalk& walk) : walk_(walk) {}

  void text(std::u32string_view characters, RtfParagraphKind kind);
  // A note's reference where it stands in the text: its marker.
  void reference(std::u32string_view marker, RtfParagraphKind kind);
  void endParagraph();  // \par
  void breakLine();     // \line
  void endCell();       // \cell
  void endRow();        // \row

  // A note among the notes, which follow the text; `marker` as for BlockWalk::openNote.
  void beginNote(std::u32string_view marker);
  void endNote();
  // Closes what is open.
  void finish();

 private:
  void open(RtfParagraphKind kind);
  void closeParagraph();
  void closeTable();

  BlockWalk& walk_;
  bool notesBegun_ = false;
  bool noteOpen_ = false;
  bool paragraphOpen_ = false;
  bool tableOpen_ = false;
  bool rowOpen_ = false;
  bool cellOpen_ = false;
  // A paragraph of the cell ended: the next text in it goes on a line of its own.
  bool cellLineEnded_ = false;
};

}  // namespace vexo::tools
