// The block structure of a book's markup made device text, shared by the FB2, XHTML and HTML
// readers: a reader names the kind of each element it meets, and the walk decides where
// paragraphs end and empty lines go, leaves out what is skipped, marks list items, and keeps the
// notes. A note's references become markers ("[1]") where they stand; the notes themselves,
// handed over after the text, come under one heading, each beginning with its marker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_text/device_text.h"
#include "tools/device_text/open_elements.h"

namespace vexo::tools {

// The heading of the notes at the end of a book.
inline constexpr std::u32string_view kNotesHeading = U"Примечания";

// The most spaces a preformatted line keeps before its text: more would fill half the screen.
inline constexpr std::size_t kPreformattedIndentLimit = 8;

enum class Block {
  Inline,        // its text runs on in the paragraph: emphasis, spans, links elsewhere
  Paragraph,     // a paragraph of its own: p, a table row, div
  Verse,         // a line kept as it stands, neither indented nor set apart: a verse line
  SetApart,      // set apart by empty lines: sections, titles, headings, poems, block quotes
  Cell,          // a table cell: a space from the cell before
  LineBreak,     // ends the line
  EmptyLine,     // an empty line of its own
  Preformatted,  // its lines are kept, each with its indent
  Skipped,       // left out with everything inside: images, styles, scripts, binaries
};

class BlockWalk {
 public:
  explicit BlockWalk(DeviceTextWriter& writer) : writer_(writer) {}

  // Every open is matched by a close, an element's own or, for an empty one, right after.
  void open(Block block);
  // A list: its items numbered from `start` when ordered, else marked with a dash.
  void openList(bool ordered, std::int64_t start);
  void openListItem();
  // A link that may be a note's reference: a marker when its text reads as one. Unless the book
  // says it refers to a note (`certain`), it counts only after text in its paragraph or among
  // the notes, and only when its text is a number or signs. Among the notes, a link made of
  // neither letters nor digits leads back to the text and is left out.
  void openLink(bool certain);
  // A note among the notes; `marker` is the core of its references' marker ("1"), put before its
  // text unless the note begins with a marker of its own. Empty when unknown.
  void openNote(std::u32string_view marker);
  // A note that begins inside a paragraph.
  void markNote(std::u32string_view marker);
  // A note's title: the note's marker when it reads as one, else a paragraph of its own.
  void openNoteTitle();
  void close();

  void text(std::u32string_view characters);

  // What follows are the notes: set apart under kNotesHeading once the first text comes. Among
  // them what is set apart elsewhere is just a paragraph, so that they stay compact.
  // The next text starts a chapter, a place where a long book may be cut into parts.
  void beginChapter() { writer_.beginChapter(); }
  void beginNotes();

  bool skipping() const { return frames_.skipping(); }
  bool insideNote() const { return notesOpen_ > 0; }
  std::uint64_t notes() const { return notes_; }
  // Grows with every piece of visible text written: equal counts mean nothing came between.
  std::uint64_t textWritten() const { return textWritten_; }

 private:
  enum class Kind : std::uint8_t {
    Inline,
    Paragraph,
    Verse,
    SetApart,
    Cell,
    LineBreak,
    EmptyLine,
    Preformatted,
    List,
    ListItem,
    Link,
    Note,
    NoteTitle,
  };
  struct Frame {
    Kind kind = Kind::Inline;
    bool ordered = false;
    std::int64_t nextNumber = 1;  // a list's next item
  };
  // What goes before the next visible text: a list item's mark or a note's marker.
  struct Prefix {
    std::u32string text;
    std::u32string noteMarker;  // the core, for a note's marker
  };

  static Kind kindOf(Block block);
  bool holding() const { return heldBy_.has_value(); }
  void hold(std::u32string_view characters);
  void release();
  void resolveHeld(Kind kind);
  void writePreformatted(std::u32string_view characters);
  void write(std::u32string_view characters, bool isMarker);
  void breakLine();
  // Ends a line that is not a paragraph's end: the next line is kept as it stands.
  void keepLine();
  void blankLine();
  void setApart();

  DeviceTextWriter& writer_;
  OpenElements<Frame> frames_;
  int notesOpen_ = 0;
  int preformatted_ = 0;
  bool paragraphHasText_ = false;
  bool noBreakSpaceOnly_ = false;  // the paragraph has had no-break spaces and nothing visible
  std::optional<Prefix> prefix_;
  // Text of a link or note title held until its end decides what it is.
  std::optional<std::size_t> heldBy_;  // the holding frame's index
  bool heldCertain_ = false;
  std::u32string held_;
  // Preformatted text: line ends met since its last visible character, whether the current line
  // has shown one, and the columns of spaces before it.
  int preformattedBreaks_ = 0;
  bool preformattedStarted_ = false;
  bool preformattedLineShown_ = false;
  std::size_t preformattedIndent_ = 0;
  bool inNotes_ = false;
  bool notesHeadingWritten_ = false;
  std::uint64_t notes_ = 0;
  std::uint64_t textWritten_ = 0;
};

}  // namespace vexo::tools
