/*
 * Runs a document's tokens through one loop that keeps a stack of group states and sends each
 * character where its group's destination says: to the title or author, the style sheet, a list
 * item's number or the pending text. Pending text goes to the blocks before its paragraph or group
 * can change, since flush() judges it by the state of that moment. Both kinds of reading use the
 * same code: taken() decides which text is written, while fonts, styles and the count of footnotes
 * are followed in both, so the notes' reading decodes alike and finds its markers by index.
 */
#include "tools/readers/rtf/rtf_pass.h"

#include <algorithm>

#include "common/utf8.h"
#include "tools/encodings/windows_code_page.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/readers/rtf/rtf_font_table.h"
#include "tools/readers/rtf/rtf_group_state.h"
#include "tools/readers/rtf/rtf_style_sheet.h"
#include "tools/readers/rtf/rtf_tokenizer.h"

namespace vexo::tools {
namespace {

// A title or author longer than this is cut: it ends up on 19-byte lines anyway.
constexpr std::size_t kFieldLimit = 1024;
// Text is handed to the blocks in pieces of at most this many characters.
constexpr std::size_t kPieceLimit = 4096;
// A list item's number or bullet longer than this is no number.
constexpr std::size_t kListTextLimit = 64;
constexpr std::int32_t kAnsiCodePage = 1252;
constexpr char32_t kReplacement = 0xFFFD;

struct NamedCharacter {
  std::string_view word;
  char32_t character;
};

// These go through character() like other text, without breaking off the pending piece. nestcell
// gives a space so that the texts of nested cells do not run together.
constexpr NamedCharacter kCharacterWords[] = {
    {"tab", U'\t'},           {"emdash", U'\u2014'},    {"endash", U'\u2013'},
    {"emspace", U' '},        {"enspace", U' '},        {"qmspace", U' '},
    {"bullet", U'\u2022'},    {"lquote", U'\u2018'},    {"rquote", U'\u2019'},
    {"ldblquote", U'\u201C'}, {"rdblquote", U'\u201D'}, {"nestcell", U' '},
};

// "12": a note's number as its marker's core.
std::u32string numberText(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  return std::u32string(digits.begin(), digits.end());
}

// Serves one reading only: read() does not reset the fields. Settings, blocks and notes are held
// by reference and must outlive it.
class RtfPass {
 public:
  RtfPass(const RtfPassSettings& settings, RtfBlocks& blocks, RtfNotes& notes,
          BookDescription* description)
      : settings_(settings),
        blocks_(blocks),
        notes_(notes),
        description_(description),
        groups_(kMaxRtfGroupDepth) {}

  bool read(RtfTokenizer& tokens);

 private:
  RtfGroupState& state() { return groups_.current(); }
  const RtfGroupState& state() const { return groups_.current(); }
  void readStart(RtfTokenizer& tokens);
  void openGroup();
  void closeGroup();
  void word(const RtfToken& token, RtfTokenizer& tokens);
  void symbol(std::uint8_t symbol);
  void byte(std::uint8_t byte);
  void unicode(std::int32_t parameter);
  void character(char32_t character);
  void openDestination(RtfDestination destination);
  void beginFootnote();
  void endFootnote();
  // Whether the current text is what this reading takes: the text's or the notes'.
  bool taken() const;
  RtfParagraphKind paragraphKind();
  void flush();
  const ByteCharacters* byteCharacters();

  const RtfPassSettings& settings_;
  RtfBlocks& blocks_;
  RtfNotes& notes_;
  BookDescription* description_;
  RtfGroups groups_;
  RtfFontTable fonts_;
  RtfStyleSheet styles_;
  std::int32_t documentCodePage_ = kAnsiCodePage;
  std::int32_t defaultFont_ = 0;
  // The code page whose characters were last looked up.
  std::int32_t tableCodePage_ = -1;
  // While this is null, byte() gives U+FFFD for each byte from 0x80 up.
  const ByteCharacters* table_ = nullptr;
  // Set by \* and taken by the next control word that is handled; a symbol or a brace clears it.
  bool starred_ = false;
  std::int64_t standIns_ = 0;  // characters still to pass over after \uN
  char32_t highSurrogate_ = 0;
  std::u32string pending_;
  // Held back until visible text of its item follows.
  std::u32string listText_;
  bool referenceMarked_ = false;  // \chftn stood before the next footnote
  // Counts from 0 in each reading and serves as the index into notes_.markers, so both readings
  // must count the same footnotes, hidden ones included.
  std::uint64_t footnotesMet_ = 0;
  bool titleRead_ = false;
  bool authorRead_ = false;
};

bool RtfPass::taken() const {
  const RtfGroupState& current = state();
  if (current.hidden || current.uprFallback) return false;
  const bool notes = settings_.kind == RtfPassKind::Notes;
  switch (current.destination) {
    case RtfDestination::Body:
      return !notes;
    case RtfDestination::Footnote:
      return notes;
    case RtfDestination::ListText:
      // A list number has a destination of its own, so only inFootnote, inherited by inner groups,
      // tells whether it belongs to a note.
      return current.inFootnote == notes;
    default:
      return false;
  }
}

RtfParagraphKind RtfPass::paragraphKind() {
  const RtfGroupState& current = state();
  // A level outside 0 to 8, such as the -1 that \pard sets, leaves the decision to the style.
  const bool outlined = current.outlineLevel >= 0 && current.outlineLevel <= 8;
  return {outlined || styles_.isHeading(current.style), current.inTable};
}

void RtfPass::flush() {
  if (pending_.empty()) return;
  const RtfParagraphKind kind = paragraphKind();
  // Blanks alone do not bring the number out, so an item without visible text writes none.
  if (!listText_.empty() && isVisible(pending_)) {
    blocks_.text(listText_, kind);
    listText_.clear();
  }
  blocks_.text(pending_, kind);
  pending_.clear();
}

const ByteCharacters* RtfPass::byteCharacters() {
  // A forced encoding that is not single-byte has no effect here, and the font's code page still
  // decides.
  if (settings_.forced && isSingleByte(*settings_.forced))
    return &byteCharactersOf(*settings_.forced);
  const std::int32_t font = state().font < 0 ? defaultFont_ : state().font;
  // With \ansicpg1252 and font 1 declared as \fcharset204, a byte under \f1 is read in 1251, while
  // one under a font that says nothing is read in 1252.
  const std::int32_t codePage = fonts_.codePageOf(font, documentCodePage_);
  // The last table is kept because this runs for each byte from 0x80 up, and the code page seldom
  // changes between two of them.
  if (codePage != tableCodePage_) {
    tableCodePage_ = codePage;
    table_ = windowsCodePageCharacters(codePage);
  }
  return table_;
}

void RtfPass::character(char32_t character) {
  // Any character that arrives while a first half waits shows that half to be alone, so U+FFFD is
  // written for it first. The field must be cleared before the call, or the call would repeat
  // itself without end.
  if (highSurrogate_ != 0) {
    highSurrogate_ = 0;
    this->character(kReplacement);
  }
  if (character < 0x20 && character != U'\t') return;
  RtfGroupState& current = state();
  if (current.hidden || current.uprFallback) return;
  switch (current.destination) {
    case RtfDestination::Title:
    case RtfDestination::Author: {
      if (!description_) return;
      // The entry is made at the first character, so an empty \author group leaves the list empty
      // and readRtf() can still take the author from the file's name.
      if (description_->authors.empty() && current.destination == RtfDestination::Author)
        description_->authors.emplace_back();
      std::string& field = current.destination == RtfDestination::Title
                               ? description_->title
                               : description_->authors.front().nickname;
      // The size is checked before appending, so the field can end up to 3 bytes past the limit
      // but is not cut within a UTF-8 character.
      if (field.size() < kFieldLimit) common::appendUtf8(field, character);
      return;
    }
    case RtfDestination::StyleEntry: {
      std::string utf8;
      common::appendUtf8(utf8, character);
      styles_.nameText(utf8);
      return;
    }
    case RtfDestination::ListText:
      if (taken() && listText_.size() < kListTextLimit) listText_ += character;
      return;
    default:
      break;
  }
  if (!taken()) return;
  pending_ += character;
  // Keeps memory bounded in a paragraph of any length; the rest of it follows in further pieces.
  if (pending_.size() >= kPieceLimit) flush();
}

void RtfPass::byte(std::uint8_t byte) {
  // The lower half is ASCII whatever the code page, so no table is looked up for it.
  if (byte < 0x80) {
    character(byte);
    return;
  }
  const ByteCharacters* characters = byteCharacters();
  character(characters ? (*characters)[byte] : kReplacement);
}

void RtfPass::unicode(std::int32_t parameter) {
  // Past 32767 the writers give the 16-bit unit as a negative number.
  const std::int64_t value = parameter < 0 ? std::int64_t{parameter} + 65536 : parameter;
  standIns_ = state().unicodeSkip;
  if (value < 0 || value > 0x10FFFF) {
    character(kReplacement);
    return;
  }
  const auto unit = static_cast<char32_t>(value);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (highSurrogate_ != 0) character(kReplacement);
    highSurrogate_ = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (highSurrogate_ == 0) {
      character(kReplacement);
      return;
    }
    const char32_t combined = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
    highSurrogate_ = 0;
    character(combined);
    return;
  }
  character(unit);
}

void RtfPass::openDestination(RtfDestination destination) {
  RtfGroupState& current = state();
  const RtfDestination outer = current.destination;
  // Inner groups inherit Skipped, and this keeps any destination word within them from bringing
  // their text back.
  if (outer == RtfDestination::Skipped) return;
  const bool inInfo = outer == RtfDestination::Info || outer == RtfDestination::InfoField;
  const bool inText = outer == RtfDestination::Body || outer == RtfDestination::Footnote;
  switch (destination) {
    case RtfDestination::Title:
    case RtfDestination::Author: {
      // The first of each: LibreOffice names the last editor as a second author.
      const bool read = destination == RtfDestination::Title ? titleRead_ : authorRead_;
      current.destination = inInfo && !read ? destination : RtfDestination::Skipped;
      return;
    }
    case RtfDestination::Footnote:
      // A footnote within a footnote, or in any other destination than the body, is passed over
      // before it is counted, so the numbering stays the same in both readings.
      if (outer != RtfDestination::Body) {
        current.destination = RtfDestination::Skipped;
        return;
      }
      flush();
      current.destination = destination;
      current.inFootnote = true;
      beginFootnote();
      return;
    case RtfDestination::ListText:
      current.destination = inText ? destination : RtfDestination::Skipped;
      return;
    default:
      current.destination = destination;
      return;
  }
}

void RtfPass::beginFootnote() {
  const std::uint64_t index = footnotesMet_++;
  if (settings_.kind == RtfPassKind::Text) {
    // Past the limit notes are still counted, and the notes' reading gives them the empty marker.
    if (notes_.markers.size() < kMaxNoteReferences) {
      notes_.markers.push_back(referenceMarked_ ? numberText(index + 1) : std::u32string());
    }
    ++notes_.count;
    referenceMarked_ = false;
    return;
  }
  blocks_.beginNote(index < notes_.markers.size() ? std::u32string_view(notes_.markers[index])
                                                  : std::u32string_view());
}

void RtfPass::endFootnote() {
  // A number still waiting when the note ends must not come out before the text that follows it.
  listText_.clear();
  if (settings_.kind == RtfPassKind::Notes) blocks_.endNote();
}

void RtfPass::openGroup() {
  flush();
  standIns_ = 0;
  const RtfDestination outer = state().destination;
  if (!groups_.open()) {
    throw ImportError(settings_.name + " nests groups more than " +
                      std::to_string(kMaxRtfGroupDepth) +
                      " deep, which no document does; it cannot be added");
  }
  starred_ = false;
  // Only a group directly inside the style sheet begins an entry. Deeper ones inherit StyleEntry
  // and add to the same one.
  if (outer == RtfDestination::StyleSheet) {
    state().destination = RtfDestination::StyleEntry;
    styles_.beginEntry();
  } else if (outer == RtfDestination::Info) {
    state().destination = RtfDestination::InfoField;
  }
}

void RtfPass::closeGroup() {
  // Must come before the group is closed, or its last text would be written with the outer group's
  // paragraph state.
  flush();
  standIns_ = 0;
  starred_ = false;
  // A copy, because close() destroys the state itself. There is a group to close each time, since
  // read() stops once the depth is 0.
  const RtfGroupState closing = state();
  groups_.close();
  // Groups inside an entry or a note share its destination, so their ends do not end it; only a
  // return to the outer destination does.
  if (closing.destination == RtfDestination::StyleEntry &&
      state().destination == RtfDestination::StyleSheet)
    styles_.endEntry();
  if (!closing.uprFallback && closing.destination == RtfDestination::Title) titleRead_ = true;
  if (!closing.uprFallback && closing.destination == RtfDestination::Author) authorRead_ = true;
  if (closing.destination == RtfDestination::Footnote &&
      state().destination != RtfDestination::Footnote)
    endFootnote();
}

void RtfPass::symbol(std::uint8_t symbol) {
  switch (symbol) {
    case '\\':
    case '{':
    case '}':
      character(symbol);
      return;
    case '~':
      character(U'\u00A0');
      return;
    case '_':
      character(U'-');
      return;
    // A backslash before a line break ends the paragraph. Symbols do not flush by themselves as
    // most words do, so the text is written first.
    case '\n':
      flush();
      if (taken()) blocks_.endParagraph();
      return;
    default:
      // \- (an optional hyphen), \: and \| mean nothing to a reader.
      return;
  }
}

void RtfPass::word(const RtfToken& token, RtfTokenizer& tokens) {
  const std::string_view name = token.word;
  const std::int32_t parameter = token.parameter.value_or(0);
  const bool starred = starred_;
  starred_ = false;
  // The reference holds to the end of the method, as nothing called here opens or closes a group
  // and so moves the states.
  RtfGroupState& current = state();
  if (name == "u") {
    if (token.parameter) unicode(parameter);
    return;
  }
  for (const NamedCharacter& named : kCharacterWords) {
    if (named.word == name) {
      character(named.character);
      return;
    }
  }
  // The words above add to the pending text. Those below may end it or change its state, so it is
  // written first, under the state it was read in.
  flush();
  // A negative length is taken as 0, since the cast would make it a huge one.
  if (name == "bin") {
    // Its bytes are data whatever they look like; a source that ends within them ends the text.
    tokens.skip(static_cast<std::uint64_t>(std::max<std::int32_t>(parameter, 0)));
  } else if (name == "par") {
    if (taken()) blocks_.endParagraph();
    // An item that ended without visible text must not pass its number on to the next paragraph.
    listText_.clear();
  } else if (name == "line") {
    if (taken()) blocks_.breakLine();
  } else if (name == "cell") {
    if (taken()) blocks_.endCell();
  } else if (name == "row") {
    if (taken()) blocks_.endRow();
  } else if (name == "chftn") {
    if (settings_.kind == RtfPassKind::Text && taken()) {
      // The count rises only when the footnote itself begins, so after 2 notes this writes 3, and
      // beginFootnote() then stores "3" at index 2. Inside a note taken() is false in this
      // reading, so the note's own \chftn writes nothing here.
      blocks_.reference(numberText(notes_.count + 1), paragraphKind());
      referenceMarked_ = true;
    }
  } else if (name == "pard") {
    current.style = 0;
    current.outlineLevel = -1;
    current.inTable = false;
  } else if (name == "plain") {
    current.font = -1;
    current.hidden = false;
  } else if (name == "intbl") {
    current.inTable = true;
  } else if (name == "itap") {
    current.inTable = parameter > 0;
  } else if (name == "s") {
    if (current.destination == RtfDestination::StyleEntry) {
      styles_.setNumber(parameter);
    } else {
      current.style = parameter;
    }
  } else if (name == "cs" || name == "ds" || name == "ts") {
    // Not a paragraph's style: no paragraph is a heading by it.
    if (current.destination == RtfDestination::StyleEntry) styles_.setNumber(-1);
  } else if (name == "outlinelevel") {
    if (current.destination == RtfDestination::StyleEntry) {
      if (parameter >= 0 && parameter <= 8) styles_.setOutlineLevel();
    } else {
      current.outlineLevel = parameter;
    }
  } else if (name == "f") {
    if (current.destination == RtfDestination::FontTable) {
      fonts_.define(parameter);
    } else {
      current.font = parameter;
    }
  } else if (name == "fcharset") {
    if (current.destination == RtfDestination::FontTable) fonts_.setCharset(parameter);
  } else if (name == "cpg") {
    if (current.destination == RtfDestination::FontTable) fonts_.setCodePage(parameter);
  } else if (name == "ansicpg") {
    // The code page belongs to the whole document, not to a group: of the words that set it, the
    // last one met wins.
    if (parameter > 0) documentCodePage_ = parameter;
  } else if (name == "ansi") {
    documentCodePage_ = kAnsiCodePage;
  } else if (name == "mac") {
    documentCodePage_ = 10000;
  } else if (name == "pc") {
    documentCodePage_ = 437;
  } else if (name == "pca") {
    documentCodePage_ = 850;
  } else if (name == "deff") {
    defaultFont_ = parameter;
  } else if (name == "uc") {
    current.unicodeSkip = std::max<std::int32_t>(parameter, 0);
  } else if (name == "v" || name == "deleted") {
    // \v and \v1 hide the text, \v0 shows it again.
    current.hidden = !token.parameter || parameter != 0;
  } else if (name == "upr") {
    current.uprFallback = true;
  } else if (name == "ud") {
    current.uprFallback = false;
  } else if (const std::optional<RtfDestination> destination = destinationOpenedBy(name, starred)) {
    openDestination(*destination);
  }
}

void RtfPass::readStart(RtfTokenizer& tokens) {
  RtfToken token = tokens.next();
  // A byte order mark or spaces before it are no matter.
  while (token.kind == RtfTokenKind::TextByte &&
         (token.byte == ' ' || token.byte == '\t' || token.byte == 0xEF || token.byte == 0xBB ||
          token.byte == 0xBF))
    token = tokens.next();
  if (token.kind == RtfTokenKind::GroupStart) {
    token = tokens.next();
    if (token.kind == RtfTokenKind::ControlWord && token.word == "rtf") {
      // Opened only once {\rtf has been seen. The depth is now 1, and its return to 0 ends the
      // reading.
      groups_.open();
      return;
    }
  }
  throw ImportError(settings_.name +
                    " is not an RTF document: it does not begin with {\\rtf; name it for what "
                    "it holds (.txt for a text)");
}

bool RtfPass::read(RtfTokenizer& tokens) {
  readStart(tokens);
  while (true) {
    const RtfToken token = tokens.next();
    switch (token.kind) {
      case RtfTokenKind::End:
        // The text gathered so far is kept, and false tells the caller that groups were still
        // open.
        flush();
        return false;
      case RtfTokenKind::GroupStart:
        openGroup();
        continue;
      case RtfTokenKind::GroupEnd:
        closeGroup();
        // The document ends with its outermost group; whatever follows in the source is not read.
        if (groups_.depth() == 0) return true;
        continue;
      default:
        break;
    }
    if (token.kind == RtfTokenKind::ControlSymbol && token.byte == '*') {
      starred_ = true;
      continue;
    }
    if (standIns_ > 0) {
      // A stand-in of binary data is the whole of it.
      --standIns_;
      if (token.kind == RtfTokenKind::ControlWord && token.word == "bin" && token.parameter &&
          !tokens.skip(static_cast<std::uint64_t>(std::max<std::int32_t>(*token.parameter, 0))))
        return false;
      continue;
    }
    switch (token.kind) {
      case RtfTokenKind::ControlWord:
        word(token, tokens);
        break;
      case RtfTokenKind::ControlSymbol:
        starred_ = false;
        symbol(token.byte);
        break;
      default:
        byte(token.byte);
        break;
    }
  }
}

}  // namespace

bool readRtfPass(ByteSource& source, const std::function<void(std::size_t)>& consumed,
                 const RtfPassSettings& settings, RtfBlocks& blocks, RtfNotes& notes,
                 BookDescription* description) {
  RtfTokenizer tokens(source, consumed);
  RtfPass pass(settings, blocks, notes, description);
  return pass.read(tokens);
}

}  // namespace vexo::tools
