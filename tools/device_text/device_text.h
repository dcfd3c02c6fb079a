// Text made for the device: code page 1251 bytes that the reader's font can show, one CR per
// paragraph, spaces tidied. Characters the font lacks are spelled with ones it has (ё as е,
// typographic quotes as ", dashes as -, the ellipsis as three full stops, accented Latin
// letters as their base letters, ...); those without a spelling are counted and dropped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unicode_composition.h"
#include "tools/files/byte_source.h"

namespace vexo::tools {

// How a paragraph's start is shown: by a first-line indent of spaces (as Russian books are set;
// the reader keeps leading spaces after a CR), by an empty line before it, or not at all.
enum class ParagraphStyle { Indent, Blank, None };
// "indent", "blank", "none".
std::optional<ParagraphStyle> paragraphStyleNamed(std::string_view name);
// Spaces of a first-line indent: the font's space is narrow.
inline constexpr std::size_t kParagraphIndent = 3;

// A character that had no spelling, and how often it was met.
struct UnmappedCharacter {
  char32_t character;
  std::uint64_t count;
};

// Characters that become a single space between words (tab, line ends, no-break and other
// spaces), or nothing at the start and end of a paragraph. Inline: asked of every character.
inline bool isSpaceCharacter(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x1680) return c == 0x85 || c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Whether the text shows anything: holds a character that is no space.
inline bool isVisible(std::u32string_view characters) {
  for (const char32_t c : characters) {
    if (!isSpaceCharacter(c)) return true;
  }
  return false;
}

// Appends the device bytes that stand for `character` to `out`: one byte when the font has the
// character, a spelling when it has not, nothing for a character that is dropped without notice
// (soft hyphen, zero-width characters, combining accents). False when there is no spelling.
// Spaces and line ends are for the callers to tidy: they have no spelling here.
bool appendDeviceSpelling(char32_t character, std::string& out);

// The characters without a spelling, in order of first appearance.
class UnmappedReport {
 public:
  void count(char32_t character);
  const std::vector<UnmappedCharacter>& characters() const { return characters_; }
  bool empty() const { return characters_.empty(); }

 private:
  std::vector<UnmappedCharacter> characters_;
  std::map<char32_t, std::size_t> index_;
};

// "U+00A7 '§' (3 times), ..." for messages; after `limit` characters, "and N more".
std::string describeUnmapped(const std::vector<UnmappedCharacter>& unmapped,
                             std::size_t limit = 20);

// "U+0456 'і' as 'i' (3 times), ..." of letters spelled with other letters (respelledLetter);
// after `limit` characters, "and N more".
std::string describeRespelled(const std::vector<UnmappedCharacter>& respelled,
                              std::size_t limit = 20);

// A short text on one line (an information line): composed and spelled for the device, runs of
// spaces made one, no spaces at either end.
struct DeviceLine {
  std::string bytes;
  std::vector<UnmappedCharacter> unmapped;
};
DeviceLine deviceLineOf(std::u32string_view characters);
// The same of UTF-8 text, its bytes alone; empty when the text is not UTF-8.
std::string deviceTextOfUtf8(std::string_view utf8);

// Writes a book's device text to a sink in chunks, from paragraphs handed over in pieces,
// composed first: a letter's combining marks may come with the next piece. The
// CRs between paragraphs and the empty lines between parts are written only when more text
// follows, so the text neither begins nor ends with an empty line and never holds two empty
// lines in a row. A paragraph that follows another on the next line starts as `style` says.
class DeviceTextWriter {
 public:
  // `setterHints`: keeps for the line setter what device text loses, no-break spaces and soft
  // hyphens inside words (tools/device_text/layout_marks.h); the setter takes them out.
  explicit DeviceTextWriter(ByteSink sink, ParagraphStyle style = ParagraphStyle::Indent,
                            bool setterHints = false);

  // Text of the current paragraph; spaces and line ends in it separate words.
  void text(std::u32string_view characters);
  // Ends the current paragraph, if it has text.
  void endParagraph();
  // Ends the current line, if it has text, and keeps the next as it stands: a verse line, a
  // preformatted line, a line break within a paragraph. Undoes the indent of a paragraph end
  // just before.
  void endLine();
  // The next line, when it begins after this, begins with `spaces` spaces in place of any
  // paragraph indent: a preformatted line's own.
  void indentLine(std::size_t spaces) { lineIndent_ = spaces; }
  // Ends the current paragraph and sets what follows apart by an empty line.
  void emptyLine();
  // Spaces the next paragraph's text begins with, if it comes before anything else: its
  // first-line indent, or the line's own.
  std::size_t nextIndent() const;
  // Marks the next paragraph as a chapter's first (an FB2 section, a spine document, a
  // heading): its offset goes to chapterStarts(). Marks before the same paragraph count once.
  void beginChapter();
  // Hands out what is buffered; the writer takes nothing more.
  void finish();

  std::uint64_t size() const { return size_; }
  // Whether any letter was written: text of digits and punctuation alone is nothing to read.
  bool wroteLetter() const { return wroteLetter_; }
  const UnmappedReport& unmapped() const { return unmapped_; }
  // The letters of other languages than Russian spelled with the font's (Ukrainian і as Latin
  // i, є as е): a reader should know that the text is not quite the book's. ё as е is Russian's
  // own, and other spellings (quotes, dashes) change no word.
  const UnmappedReport& respelled() const { return respelled_; }
  // Where the marked chapters begin, as offsets into the device text, ascending.
  const std::vector<std::uint64_t>& chapterStarts() const { return chapterStarts_; }

 private:
  void writeComposed(char32_t character);
  // Writes the character that waits for combining marks.
  void writePending();
  void beginContent();
  void flush();
  // Adds one device byte of the paragraph's text.
  void put(char byte) {
    if (!paragraphOpen_ || spacePending_) beginContent();
    buffer_ += byte;
    ++size_;
  }

  ByteSink sink_;
  std::string buffer_;
  std::string spelling_;
  std::uint64_t size_ = 0;
  UnmappedReport unmapped_;
  UnmappedReport respelled_;
  common::CharacterComposer composer_;
  bool wroteLetter_ = false;
  bool paragraphOpen_ = false;   // the current paragraph has text
  bool spacePending_ = false;    // a space goes before the paragraph's next word
  bool noBreakPending_ = false;  // and it was a no-break space
  bool setterHints_;
  // What goes before the next paragraph's text.
  enum class Break : std::uint8_t { None, Line, Paragraph, EmptyLine };
  Break breakPending_ = Break::None;
  ParagraphStyle style_;
  std::optional<std::size_t> lineIndent_;  // asked for the next line
  bool chapterPending_ = false;            // the next paragraph begins a chapter
  std::vector<std::uint64_t> chapterStarts_;
};

}  // namespace vexo::tools
