/*
 * Turns a stream of open, text and close calls into paragraphs, lines and text on a
 * DeviceTextWriter. Each open pushes a frame whose kind tells close what to finish. Text goes to
 * held_ while a link or note title is undecided, through writePreformatted, or straight to write,
 * which first puts out a pending prefix_. beginNotes must come after the book's text, since
 * nothing switches the notes mode off again.
 */
#include "tools/device_text/block_walk.h"

#include <algorithm>

#include "tools/device_text/note_marker.h"

namespace vexo::tools {
namespace {

constexpr char32_t kNoBreakSpace = 0x00A0;

std::u32string numberMark(std::int64_t number) {
  const std::string digits = std::to_string(number);
  return std::u32string(digits.begin(), digits.end()) + U". ";
}

}  // namespace

BlockWalk::Kind BlockWalk::kindOf(Block block) {
  switch (block) {
    case Block::Paragraph:
      return Kind::Paragraph;
    case Block::Verse:
      return Kind::Verse;
    case Block::SetApart:
      return Kind::SetApart;
    case Block::Cell:
      return Kind::Cell;
    case Block::LineBreak:
      return Kind::LineBreak;
    case Block::EmptyLine:
      return Kind::EmptyLine;
    case Block::Preformatted:
      return Kind::Preformatted;
    case Block::Inline:
    case Block::Skipped:
      break;
  }
  return Kind::Inline;
}

void BlockWalk::open(Block block) {
  if (!frames_.open(block == Block::Skipped, {kindOf(block)})) return;
  // While a link or title is held no line may end, so a block inside it leaves only a space to
  // keep its words apart.
  if (holding()) {
    if (block != Block::Inline) held_ += U' ';
    return;
  }
  switch (block) {
    case Block::Paragraph:
      breakLine();
      break;
    case Block::Verse:
      keepLine();
      break;
    case Block::SetApart:
      setApart();
      break;
    case Block::Cell:
      writer_.text(U" ");
      break;
    case Block::LineBreak:
      // Of two line breaks in a row after text, the first ends the line and clears
      // paragraphHasText_, so the second makes an empty line.
      if (paragraphHasText_) {
        keepLine();
      } else {
        blankLine();
      }
      break;
    case Block::EmptyLine:
      blankLine();
      break;
    case Block::Preformatted:
      // The first call ends the paragraph before; the second has the first preformatted line kept
      // as it stands.
      breakLine();
      keepLine();
      ++preformatted_;
      preformattedBreaks_ = 0;
      preformattedStarted_ = false;
      preformattedLineShown_ = false;
      preformattedIndent_ = 0;
      break;
    case Block::Inline:
    case Block::Skipped:
      break;
  }
}

void BlockWalk::openList(bool ordered, std::int64_t start) {
  if (!frames_.open(false, {Kind::List, ordered, start})) return;
  if (!holding()) breakLine();
}

void BlockWalk::openListItem() {
  // The frame is opened before holding() is asked, so that the matching close finds it even when
  // no mark is set.
  if (!frames_.open(false, {Kind::ListItem}) || holding()) return;
  breakLine();
  std::u32string mark = U"- ";
  // The innermost list numbers the item: one starting at 3 gives "3. ", then "4. ". With no list
  // open the dash stays.
  for (std::size_t depth = frames_.depth(); depth-- > 0;) {
    Frame& frame = frames_.at(depth);
    if (frame.kind != Kind::List) continue;
    if (frame.ordered) mark = numberMark(frame.nextNumber++);
    break;
  }
  prefix_ = Prefix{std::move(mark), {}};
}

void BlockWalk::openLink(bool certain) {
  if (!frames_.open(false, {Kind::Link})) return;
  const bool mayBeReference = certain || paragraphHasText_ || inNotes_;
  if (holding() || !mayBeReference) return;
  // The index of the frame just opened. close() compares it with the depth after popping, so only
  // this frame's own end resolves the held text.
  heldBy_ = frames_.depth() - 1;
  heldCertain_ = certain;
  held_.clear();
}

void BlockWalk::openNote(std::u32string_view marker) {
  if (!frames_.open(false, {Kind::Note})) return;
  if (!holding()) breakLine();
  ++notesOpen_;
  markNote(marker);
}

void BlockWalk::markNote(std::u32string_view marker) {
  if (frames_.skipping()) return;
  ++notes_;
  if (marker.empty()) return;
  prefix_ = Prefix{bracketedMarker(marker) + U" ", std::u32string(marker)};
}

// No line is ended yet: a title that proves to be a marker becomes the note's prefix and gets no
// paragraph.
void BlockWalk::openNoteTitle() {
  if (!frames_.open(false, {Kind::NoteTitle}) || holding()) return;
  heldBy_ = frames_.depth() - 1;
  heldCertain_ = true;
  held_.clear();
}

void BlockWalk::close() {
  const std::optional<Frame> frame = frames_.close();
  if (!frame) return;
  if (heldBy_ == frames_.depth()) {
    resolveHeld(frame->kind);
    return;
  }
  if (holding()) {
    if (frame->kind != Kind::Inline && frame->kind != Kind::Link) held_ += U' ';
    return;
  }
  switch (frame->kind) {
    case Kind::Paragraph:
      // A paragraph of no-break spaces alone is how word processors write an empty line.
      if (!paragraphHasText_ && noBreakSpaceOnly_ && !inNotes_) {
        blankLine();
      } else {
        breakLine();
      }
      break;
    case Kind::List:
    case Kind::NoteTitle:
      breakLine();
      break;
    case Kind::ListItem:
      breakLine();
      // An item that showed no text drops its mark, which would otherwise land on whatever text
      // comes next. A note's marker is left pending.
      if (prefix_ && prefix_->noteMarker.empty()) prefix_.reset();
      break;
    case Kind::Note:
      breakLine();
      --notesOpen_;
      if (prefix_ && !prefix_->noteMarker.empty()) prefix_.reset();
      break;
    case Kind::Preformatted:
      breakLine();
      --preformatted_;
      break;
    case Kind::Verse:
      keepLine();
      break;
    case Kind::SetApart:
      setApart();
      break;
    case Kind::Inline:
    case Kind::Cell:
    case Kind::LineBreak:
    case Kind::EmptyLine:
    case Kind::Link:
      break;
  }
}

void BlockWalk::text(std::u32string_view characters) {
  if (frames_.skipping()) return;
  if (holding()) {
    hold(characters);
  } else if (preformatted_ > 0) {
    writePreformatted(characters);
  } else {
    write(characters, false);
  }
}

void BlockWalk::beginNotes() {
  breakLine();
  inNotes_ = true;
}

void BlockWalk::hold(std::u32string_view characters) {
  // Longer, it is no marker: it is written as it comes.
  if (held_.size() + characters.size() <= kMarkerTextLimit) {
    held_ += characters;
    return;
  }
  // Once release() has cleared heldBy_, text() can no longer come back here and sends the new
  // characters down the ordinary path.
  release();
  text(characters);
}

// Held text that grew too long for a marker is text after all.
void BlockWalk::release() {
  const std::u32string text = std::move(held_);
  held_.clear();
  // The kind is read before heldBy_ is cleared, while the holding frame is still open. A title
  // gets the line end that openNoteTitle() put off.
  const bool title = frames_.at(*heldBy_).kind == Kind::NoteTitle;
  heldBy_.reset();
  if (title) breakLine();
  write(text, false);
}

void BlockWalk::resolveHeld(Kind kind) {
  const std::u32string text = std::move(held_);
  held_.clear();
  heldBy_.reset();
  if (kind == Kind::NoteTitle) {
    if (const std::optional<std::u32string> core = noteMarkerCore(text, true)) {
      prefix_ = Prefix{bracketedMarker(*core) + U" ", *core};
      return;
    }
    breakLine();
    write(text, false);
    breakLine();
    return;
  }
  if (const std::optional<std::u32string> core = noteMarkerCore(text, heldCertain_)) {
    // Passing true lets a note that opens with this marker go without its own pending one.
    write(bracketedMarker(*core), true);
  } else if (!inNotes_ || !isWayBackSign(text)) {
    write(text, false);
  }
}

void BlockWalk::writePreformatted(std::u32string_view characters) {
  std::u32string line;
  for (const char32_t c : characters) {
    if (c == U'\r') continue;
    if (c == U'\n') {
      write(line, false);
      line.clear();
      // Line ends before the first visible character are not counted, and those after the last are
      // never written out, so the block gains no empty lines at its edges.
      if (preformattedStarted_) ++preformattedBreaks_;
      preformattedLineShown_ = false;
      preformattedIndent_ = 0;
      continue;
    }
    if (!preformattedLineShown_) {
      // A line's own indent, measured with tab stops every eight columns.
      if (isSpaceCharacter(c)) {
        // A tab after three spaces moves the indent from 3 to 8, and another to 16, which is cut
        // to the limit of 8 when the line is written.
        preformattedIndent_ =
            c == U'\t' ? (preformattedIndent_ / 8 + 1) * 8 : preformattedIndent_ + 1;
        continue;
      }
      if (preformattedBreaks_ == 1) keepLine();
      // However many line ends were met, one empty line results: "a", three line ends and "b" give
      // a single gap.
      if (preformattedBreaks_ > 1) blankLine();
      preformattedBreaks_ = 0;
      writer_.indentLine(std::min(preformattedIndent_, kPreformattedIndentLimit));
      preformattedLineShown_ = true;
      preformattedStarted_ = true;
    }
    line += c;
  }
  write(line, false);
}

void BlockWalk::write(std::u32string_view characters, bool isMarker) {
  // Invisible text uses up neither the prefix nor the notes heading; both wait for something to
  // show.
  if (!isVisible(characters)) {
    if (characters.find(kNoBreakSpace) != std::u32string_view::npos) noBreakSpaceOnly_ = true;
    writer_.text(characters);
    return;
  }
  if (inNotes_ && !notesHeadingWritten_) {
    notesHeadingWritten_ = true;
    blankLine();
    // The heading goes straight to the writer, so it does not take the prefix meant for the first
    // note.
    writer_.text(kNotesHeading);
    blankLine();
  }
  if (prefix_) {
    const Prefix prefix = std::move(*prefix_);
    // The prefix is spent by the first visible text even when it is left out because the note
    // brings its own marker.
    prefix_.reset();
    const bool noteHasOwnMarker =
        !prefix.noteMarker.empty() && (isMarker || beginsWithMarker(characters, prefix.noteMarker));
    if (!noteHasOwnMarker) writer_.text(prefix.text);
  }
  writer_.text(characters);
  paragraphHasText_ = true;
  ++textWritten_;
}

// Like keepLine() and blankLine(), this leaves prefix_ alone, so a list mark survives a paragraph
// opened inside its item.
void BlockWalk::breakLine() {
  writer_.endParagraph();
  paragraphHasText_ = false;
  noBreakSpaceOnly_ = false;
}

void BlockWalk::keepLine() {
  writer_.endLine();
  paragraphHasText_ = false;
  noBreakSpaceOnly_ = false;
}

void BlockWalk::blankLine() {
  writer_.emptyLine();
  paragraphHasText_ = false;
  noBreakSpaceOnly_ = false;
}

// Among the notes, what is set apart elsewhere is a paragraph: notes stay compact.
void BlockWalk::setApart() {
  if (inNotes_) {
    breakLine();
  } else {
    blankLine();
  }
}

}  // namespace vexo::tools
