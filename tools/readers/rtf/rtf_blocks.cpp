/*
 * Opens and closes blocks of the walk to match RTF's end marks, with flags recording what is open.
 * Text opens whatever blocks it lacks, and the end calls close the innermost first, since close()
 * names no block. A paragraph outside a table and a table are not open together: opening one
 * closes the other.
 */
#include "tools/readers/rtf/rtf_blocks.h"

namespace vexo::tools {

void RtfBlocks::open(RtfParagraphKind kind) {
  if (kind.inTable) {
    closeParagraph();
    if (!tableOpen_) walk_.open(Block::SetApart);
    tableOpen_ = true;
    if (!rowOpen_) walk_.open(Block::Paragraph);
    rowOpen_ = true;
    if (!cellOpen_) {
      walk_.open(Block::Cell);
      cellOpen_ = true;
    } else if (cellLineEnded_) {
      // The break waits for more text, so a paragraph end that closes the cell leaves no blank
      // line.
      walk_.open(Block::LineBreak);
      walk_.close();
    }
    cellLineEnded_ = false;
    return;
  }
  closeTable();
  if (paragraphOpen_) return;
  // Within a note a heading is an ordinary paragraph and starts no chapter.
  if (kind.heading && !noteOpen_) {
    walk_.beginChapter();
    walk_.open(Block::SetApart);
  } else {
    walk_.open(Block::Paragraph);
  }
  paragraphOpen_ = true;
}

void RtfBlocks::text(std::u32string_view characters, RtfParagraphKind kind) {
  if (characters.empty()) return;
  // Spaces alone begin no paragraph: a writer puts them between its groups.
  if (!paragraphOpen_ && !cellOpen_ && !isVisible(characters)) return;
  open(kind);
  walk_.text(characters);
}

void RtfBlocks::reference(std::u32string_view marker, RtfParagraphKind kind) {
  open(kind);
  walk_.openLink(true);
  walk_.text(marker);
  walk_.close();
}

void RtfBlocks::endParagraph() {
  if (cellOpen_) {
    cellLineEnded_ = true;
    return;
  }
  closeParagraph();
}

void RtfBlocks::breakLine() {
  if (!paragraphOpen_ && !cellOpen_) return;
  walk_.open(Block::LineBreak);
  walk_.close();
}

void RtfBlocks::endCell() {
  // A writer that leaves out \intbl ends its cells' paragraphs here.
  closeParagraph();
  if (!cellOpen_) return;
  walk_.close();
  cellOpen_ = false;
  cellLineEnded_ = false;
}

void RtfBlocks::endRow() {
  // The cell lies inside the row and must be closed before it.
  endCell();
  if (!rowOpen_) return;
  walk_.close();
  rowOpen_ = false;
}

void RtfBlocks::beginNote(std::u32string_view marker) {
  // Closes the text's last blocks, or those of the note before, so that none encloses this note.
  finish();
  if (!notesBegun_) walk_.beginNotes();
  notesBegun_ = true;
  walk_.openNote(marker);
  noteOpen_ = true;
}

void RtfBlocks::endNote() {
  if (!noteOpen_) return;
  finish();
  walk_.close();
  noteOpen_ = false;
}

void RtfBlocks::finish() {
  closeParagraph();
  closeTable();
}

void RtfBlocks::closeParagraph() {
  if (!paragraphOpen_) return;
  walk_.close();
  paragraphOpen_ = false;
}

void RtfBlocks::closeTable() {
  if (!tableOpen_) return;
  endRow();
  walk_.close();
  tableOpen_ = false;
}

}  // namespace vexo::tools
