/*
 * Spells Unicode text as code page 1251 bytes that the font can show, either as one tidy line or
 * as a whole book written in chunks to a sink. Both ways compose letters with their marks first
 * and then ask appendDeviceSpelling for the bytes, counting what has no spelling. The book writer
 * puts nothing between words or paragraphs at once: it remembers the space, break, indent or
 * chapter mark as pending state, and beginContent turns that state into bytes when the next
 * visible character comes. Ending calls therefore only change state, and finish must come last to
 * hand out the held character and the buffer.
 */
#include "tools/device_text/device_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "common/cp1251.h"
#include "common/unicode_composition.h"
#include "common/utf8.h"
#include "tools/device_text/device_font.h"
#include "tools/device_text/layout_marks.h"

namespace vexo::tools {
namespace {

// The size is tested after bytes are added, so a chunk given to the sink can be slightly longer
// than this.
constexpr std::size_t kFlushSize = std::size_t{1} << 16;
constexpr std::uint8_t kCarriageReturn = 0x0D;

// Each character of a spelling must have a glyph itself, since spellings() does not spell it a
// second time but throws.
struct Spelling {
  char32_t character;
  std::u32string_view spelling;  // characters the font has
};

// Marks, letters and symbols the font lacks (code page 1251's 0x80 to 0xBF among them), spelled
// with characters it has.
constexpr Spelling kSpellings[] = {
    // Quotes and apostrophes.
    {U'«', U"\""},
    {U'»', U"\""},
    {U'„', U"\""},
    {U'“', U"\""},
    {U'”', U"\""},
    {U'‟', U"\""},
    {U'″', U"\""},
    {U'〝', U"\""},
    {U'〞', U"\""},
    {U'‹', U"'"},
    {U'›', U"'"},
    {U'‘', U"'"},
    {U'’', U"'"},
    {U'‚', U"'"},
    {U'‛', U"'"},
    {U'′', U"'"},
    {U'ʼ', U"'"},
    {U'ʹ', U"'"},
    {U'´', U"'"},
    // Dashes and hyphens.
    {U'‐', U"-"},
    {U'‑', U"-"},
    {U'‒', U"-"},
    {U'–', U"-"},
    {U'—', U"-"},
    {U'―', U"-"},
    {U'−', U"-"},
    {U'⁃', U"-"},
    {U'﹣', U"-"},
    {U'¬', U"-"},
    // Other punctuation and signs.
    {U'…', U"..."},
    {U'‥', U".."},
    {U'№', U"No"},
    {U'•', U"*"},
    {U'∙', U"*"},
    {U'◦', U"*"},
    {U'‣', U"*"},
    {U'·', U"."},
    {U'†', U"+"},
    {U'‡', U"++"},
    {U'§', U"S"},
    {U'¶', U"P"},
    {U'©', U"(c)"},
    {U'®', U"(R)"},
    {U'™', U"(TM)"},
    {U'℗', U"(P)"},
    {U'°', U"o"},
    {U'±', U"+-"},
    {U'×', U"x"},
    {U'÷', U"/"},
    {U'⁄', U"/"},
    {U'∕', U"/"},
    {U'¼', U"1/4"},
    {U'½', U"1/2"},
    {U'¾', U"3/4"},
    {U'¹', U"1"},
    {U'²', U"2"},
    {U'³', U"3"},
    {U'‰', U"%o"},
    {U'¤', U"*"},
    {U'¦', U"|"},
    {U'µ', U"u"},
    {U'¡', U"!"},
    {U'¿', U"?"},
    {U'ª', U"a"},
    {U'º', U"o"},
    {U'€', U"EUR"},
    {U'¢', U"c"},
    {U'£', U"L"},
    {U'¥', U"Y"},
    {U'≈', U"~"},
    {U'≤', U"<="},
    {U'≥', U">="},
    {U'≠', U"!="},
    {U'→', U"->"},
    {U'←', U"<-"},
    {U'⌠', U"|"},
    {U'⌡', U"|"},
    {U'√', U"V"},
    {U'■', U"#"},
    // Latin letters without a base letter of their own.
    {U'Æ', U"AE"},
    {U'æ', U"ae"},
    {U'Œ', U"OE"},
    {U'œ', U"oe"},
    {U'ß', U"ss"},
    {U'Ø', U"O"},
    {U'ø', U"o"},
    {U'Ð', U"D"},
    {U'ð', U"d"},
    {U'Þ', U"Th"},
    {U'þ', U"th"},
    {U'Đ', U"D"},
    {U'đ', U"d"},
    {U'Ħ', U"H"},
    {U'ħ', U"h"},
    {U'ı', U"i"},
    {U'Ĳ', U"IJ"},
    {U'ĳ', U"ij"},
    {U'ĸ', U"k"},
    {U'Ŀ', U"L"},
    {U'ŀ', U"l"},
    {U'Ł', U"L"},
    {U'ł', U"l"},
    {U'ŉ', U"'n"},
    {U'Ŋ', U"N"},
    {U'ŋ', U"n"},
    {U'Ŧ', U"T"},
    {U'ŧ', U"t"},
    {U'ſ', U"s"},
    {U'ﬀ', U"ff"},
    {U'ﬁ', U"fi"},
    {U'ﬂ', U"fl"},
    {U'ﬃ', U"ffi"},
    {U'ﬄ', U"ffl"},
    {U'ﬅ', U"st"},
    {U'ﬆ', U"st"},
    // Cyrillic letters beyond Russian's, as a Russian reader would spell them.
    {U'Ё', U"Е"},
    {U'ё', U"е"},
    {U'І', U"I"},
    {U'і', U"i"},
    {U'Ї', U"I"},
    {U'ї', U"i"},
    {U'Є', U"Е"},
    {U'є', U"е"},
    {U'Ґ', U"Г"},
    {U'ґ', U"г"},
    {U'Ў', U"У"},
    {U'ў', U"у"},
    {U'Ђ', U"Дж"},
    {U'ђ', U"дж"},
    {U'Ћ', U"Ч"},
    {U'ћ', U"ч"},
    {U'Ѓ', U"Г"},
    {U'ѓ', U"г"},
    {U'Ќ', U"К"},
    {U'ќ', U"к"},
    {U'Љ', U"Ль"},
    {U'љ', U"ль"},
    {U'Њ', U"Нь"},
    {U'њ', U"нь"},
    {U'Џ', U"Дж"},
    {U'џ', U"дж"},
    {U'Ј', U"Й"},
    {U'ј', U"й"},
    {U'Ѕ', U"Дз"},
    {U'ѕ', U"дз"},
    {U'Ѣ', U"Е"},
    {U'ѣ', U"е"},
    {U'Ѳ', U"Ф"},
    {U'ѳ', U"ф"},
    {U'Ѵ', U"И"},
    {U'ѵ', U"и"},
};

// The base letter of each character from U+00C0 to U+024F and from U+1E00 to U+1EFF; '?' where
// there is none.
constexpr std::string_view kLatinBases =
    "AAAAAA?CEEEEIIII?NOOOOO??UUUUY??aaaaaa?ceeeeiiii?nooooo??uuuuy?y"
    "AaAaAaCcCcCcCcDd??EeEeEeEeEeGgGgGgGgHh??IiIiIiIiI???JjKk?LlLlLl?"
    "???NnNnNn???OoOoOo??RrRrRrSsSsSsSsTtTt??UuUuUuUuUuUuWwYyYZzZzZz?"
    "????????????????????????????????Oo?????????????Uu???????????????"
    "?????????????AaIiOoUuUuUuUuUu?AaAa????GgKkOoOo??j???Gg??NnAa????"
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt??Hh??????AaEeOoOoOoOoYy????????????"
    "????????????????";
// Read by position, c - 0x1E00, so each code point needs its one place even when it has no base:
// U+1E02 reads place 2, 'B'. A character added or lost would shift the letters after it.
constexpr std::string_view kLatinExtendedAdditionalBases =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"
    "WwWwWwWwWwXxXxYyZzZzZzhtwy??????AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy??????";

// Every character the font has lies below this: ASCII and А to я.
constexpr char32_t kGlyphCharacterEnd = 0x460;

// The device byte of each character below kGlyphCharacterEnd that the font has, 0 for the
// others: one look-up for most characters of a book.
using GlyphBytes = std::array<std::uint8_t, kGlyphCharacterEnd>;

// Built on the first call by turning the font's bytes back into characters, then shared by later
// calls.
const GlyphBytes& glyphBytes() {
  static const GlyphBytes table = [] {
    GlyphBytes bytes{};
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      if (!deviceHasGlyph(byte)) continue;
      const char32_t character = common::unicodeOfCp1251(byte);
      // Byte 0 cannot be stored because 0 marks a character without a glyph, and a character past
      // the end would be written outside the array.
      if (character >= kGlyphCharacterEnd || byte == 0)
        throw std::logic_error("a glyph's character lies outside the table of glyph bytes");
      bytes[character] = byte;
    }
    return bytes;
  }();
  return table;
}

// The byte of a character the font has.
std::optional<std::uint8_t> glyphByteOf(char32_t character) {
  // The bound comes before the look-up because the table ends at kGlyphCharacterEnd.
  if (character >= kGlyphCharacterEnd) return std::nullopt;
  const std::uint8_t byte = glyphBytes()[character];
  if (byte == 0) return std::nullopt;
  return byte;
}

// Converts the table to device bytes once, so that spelling a character later is one look-up and
// an append. A bad entry shows itself at the first use of the table, whatever character is asked
// for.
const std::unordered_map<char32_t, std::string>& spellings() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::string> map;
    for (const Spelling& entry : kSpellings) {
      std::string bytes;
      for (const char32_t c : entry.spelling) {
        const std::optional<std::uint8_t> byte = glyphByteOf(c);
        if (!byte) throw std::logic_error("a spelling uses a character the font lacks");
        bytes += static_cast<char>(*byte);
      }
      map.emplace(entry.character, std::move(bytes));
    }
    return map;
  }();
  return table;
}

// Such characters count as handled: appendDeviceSpelling returns true for them and appends
// nothing, so they do not appear in the unmapped report.
bool isDroppedSilently(char32_t c) {
  return c == 0x00AD                       // soft hyphen
         || (c >= 0x0300 && c <= 0x036F)   // combining accents, such as stress marks
         || (c >= 0x200B && c <= 0x200F)   // zero-width spaces and joiners, direction marks
         || c == 0x2060 || c == 0xFEFF     // word joiners
         || (c >= 0xFE00 && c <= 0xFE0F);  // variation selectors
}

// U+00E9 (é) gives place 0xE9 - 0xC0 = 41 in the first table, which holds 'e'. The two ranges do
// not overlap, so at most one table sets the base, and a '?' place ends as no value.
std::optional<char> latinBaseOf(char32_t c) {
  char base = '?';
  if (c >= 0xC0 && c < 0xC0 + kLatinBases.size()) base = kLatinBases[c - 0xC0];
  if (c >= 0x1E00 && c < 0x1E00 + kLatinExtendedAdditionalBases.size()) {
    base = kLatinExtendedAdditionalBases[c - 0x1E00];
  }
  if (base == '?') return std::nullopt;
  return base;
}

// Box-drawing lines of old code page pictures and tables.
std::optional<char> boxDrawingOf(char32_t c) {
  if (c < 0x2500 || c > 0x257F) return std::nullopt;
  switch (c) {
    case 0x2500:
    case 0x2501:
    case 0x2504:
    case 0x2505:
    case 0x2508:
    case 0x2509:
    case 0x254C:
    case 0x254D:
    case 0x2550:
      return '-';
    case 0x2502:
    case 0x2503:
    case 0x2506:
    case 0x2507:
    case 0x250A:
    case 0x250B:
    case 0x254E:
    case 0x254F:
    case 0x2551:
      return '|';
    default:
      // Corners, crossings and the rest of the range: U+250C becomes '+'.
      return '+';
  }
}

// A Cyrillic letter the font lacks, spelled with another, that Russian does not write so.
bool isRespelledLetter(char32_t c) { return c >= 0x400 && c < 0x500 && c != U'Ё' && c != U'ё'; }

// A Latin or Cyrillic letter of code page 1251.
bool isLetterByte(std::uint8_t b) { return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0xC0; }

}  // namespace

// A true result with nothing appended means the character was dropped, so callers look at whether
// `out` grew to tell that from a spelling. Nothing is appended on false either.
bool appendDeviceSpelling(char32_t c, std::string& out) {
  if (const std::optional<std::uint8_t> byte = glyphByteOf(c)) {
    out += static_cast<char>(*byte);
    return true;
  }
  if (isDroppedSilently(c)) return true;
  if (auto it = spellings().find(c); it != spellings().end()) {
    out += it->second;
    return true;
  }
  if (const std::optional<char> base = latinBaseOf(c)) {
    out += *base;
    return true;
  }
  if (const std::optional<char> line = boxDrawingOf(c)) {
    out += *line;
    return true;
  }
  if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width forms of ASCII
    // The full-width forms stand in ASCII order, 0xFEE0 higher: U+FF21 becomes 0x41, 'A'.
    out += static_cast<char>(c - 0xFEE0);
    return true;
  }
  return false;
}

void UnmappedReport::count(char32_t character) {
  // The index holds each character's place in characters_, which is only ever appended to, so the
  // places stay right and the order of first appearance is kept.
  auto [it, inserted] = index_.emplace(character, characters_.size());
  if (inserted) {
    characters_.push_back({character, 1});
  } else {
    ++characters_[it->second].count;
  }
}

std::string describeUnmapped(const std::vector<UnmappedCharacter>& unmapped, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < unmapped.size() && i < limit; ++i) {
    const UnmappedCharacter& entry = unmapped[i];
    if (!text.empty()) text += ", ";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(entry.character));
    text += code;
    // Control characters and the replacement character are given by code alone, since quoting them
    // would show nothing useful or break the message.
    const bool printable = entry.character >= 0x20 &&
                           !(entry.character >= 0x7F && entry.character < 0xA0) &&
                           entry.character != 0xFFFD;
    if (printable) {
      text += " '";
      common::appendUtf8(text, entry.character);
      text += "'";
    }
    if (entry.character == 0xFFFD) text += " (bytes that did not decode)";
    if (entry.count > 1) text += " (" + std::to_string(entry.count) + " times)";
  }
  if (unmapped.size() > limit) text += " and " + std::to_string(unmapped.size() - limit) + " more";
  return text;
}

std::string describeRespelled(const std::vector<UnmappedCharacter>& respelled, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < respelled.size() && i < limit; ++i) {
    const UnmappedCharacter& entry = respelled[i];
    if (!text.empty()) text += ", ";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X '", static_cast<unsigned>(entry.character));
    text += code;
    common::appendUtf8(text, entry.character);
    std::string spelling;
    // The report keeps only characters and counts, so the spelling is worked out again here, and
    // its code page 1251 bytes are made UTF-8 for the message.
    appendDeviceSpelling(entry.character, spelling);
    text += "' as '" + common::utf8FromCp1251(spelling) + "'";
    if (entry.count > 1) text += " (" + std::to_string(entry.count) + " times)";
  }
  if (respelled.size() > limit)
    text += " and " + std::to_string(respelled.size() - limit) + " more";
  return text;
}

DeviceLine deviceLineOf(std::u32string_view characters) {
  DeviceLine line;
  UnmappedReport unmapped;
  bool spacePending = false;
  std::string spelling;
  // Composing comes first because a separate mark would be dropped: и followed by U+0306 has to
  // become й, which the font has, and not и.
  for (const char32_t c : common::composed(characters)) {
    if (isSpaceCharacter(c)) {
      // Spaces before the first visible character are forgotten, and a pending one is written only
      // ahead of more text, so none ends the line. A character without a spelling leaves it
      // pending: "a ☺ b" becomes "a b".
      spacePending = !line.bytes.empty();
      continue;
    }
    spelling.clear();
    if (!appendDeviceSpelling(c, spelling)) {
      unmapped.count(c);
      continue;
    }
    if (spelling.empty()) continue;
    if (spacePending) line.bytes += ' ';
    spacePending = false;
    line.bytes += spelling;
  }
  line.unmapped = unmapped.characters();
  return line;
}

// Characters without a spelling are left out here without a report, so an empty result can also
// mean that nothing could be shown.
std::string deviceTextOfUtf8(std::string_view utf8) {
  const std::optional<std::u32string> characters = common::decodeUtf8(utf8);
  return characters ? deviceLineOf(*characters).bytes : std::string();
}

// The match is exact, capitals included; other names give no value, for the caller to deal with.
std::optional<ParagraphStyle> paragraphStyleNamed(std::string_view name) {
  if (name == "indent") return ParagraphStyle::Indent;
  if (name == "blank") return ParagraphStyle::Blank;
  if (name == "none") return ParagraphStyle::None;
  return std::nullopt;
}

DeviceTextWriter::DeviceTextWriter(ByteSink sink, ParagraphStyle style, bool setterHints)
    : sink_(std::move(sink)), setterHints_(setterHints), style_(style) {}

// The composer may hold back a piece's last character in case a mark follows, so size() and the
// paragraph state can lag behind the text until writePending runs.
void DeviceTextWriter::text(std::u32string_view characters) {
  const auto write = [this](char32_t c) { writeComposed(c); };
  for (const char32_t c : characters) composer_.feed(c, write);
}

void DeviceTextWriter::writeComposed(char32_t c) {
  // The space is the one space character with a glyph.
  const GlyphBytes& glyphs = glyphBytes();
  // The short way for most characters of a book, one look-up and one byte; it leaves out the
  // space, which has a glyph but must be tidied below.
  if (c > U' ' && c < kGlyphCharacterEnd && glyphs[c] != 0) {
    if (!wroteLetter_) wroteLetter_ = isLetterByte(glyphs[c]);
    put(static_cast<char>(glyphs[c]));
    if (buffer_.size() >= kFlushSize) flush();
    return;
  }
  if (isSpaceCharacter(c)) {
    // With no paragraph open the space is dropped, so source spaces never add to an indent.
    spacePending_ = paragraphOpen_;
    // One no-break space makes the whole run no-break: a plain space followed by U+00A0 is written
    // as a single kNoBreakSpaceHint.
    noBreakPending_ =
        (noBreakPending_ || c == 0xA0 || c == 0x202F) && spacePending_ && setterHints_;
    return;
  }
  // Only inside a word: anywhere else it would make the paragraph begin or its space go sooner.
  if (c == 0x00AD && setterHints_ && paragraphOpen_ && !spacePending_) {
    // The hint is a byte of the text like the others, so size() and later chapter offsets include
    // it.
    buffer_ += kSoftHyphenHint;
    ++size_;
    return;
  }
  // A soft hyphen that was not kept above also comes here and gets an empty spelling.
  spelling_.clear();
  if (!appendDeviceSpelling(c, spelling_)) {
    unmapped_.count(c);
    return;
  }
  // Leaving before beginContent keeps a dropped character from opening a paragraph or bringing out
  // pending breaks and spaces.
  if (spelling_.empty()) return;
  // Letters with a glyph have already returned above, so ordinary Russian text is not counted.
  if (isRespelledLetter(c)) respelled_.count(c);
  beginContent();
  if (!wroteLetter_) {
    wroteLetter_ = std::any_of(spelling_.begin(), spelling_.end(), [](char byte) {
      return isLetterByte(static_cast<std::uint8_t>(byte));
    });
  }
  buffer_ += spelling_;
  size_ += spelling_.size();
  if (buffer_.size() >= kFlushSize) flush();
}

void DeviceTextWriter::writePending() {
  composer_.flush([this](char32_t c) { writeComposed(c); });
}

std::size_t DeviceTextWriter::nextIndent() const {
  // The line's own indent wins, even when it is 0. Otherwise the very first text, a line after
  // endLine and one after an empty line get none.
  if (lineIndent_) return *lineIndent_;
  const bool indented =
      size_ > 0 && breakPending_ == Break::Paragraph && style_ == ParagraphStyle::Indent;
  return indented ? kParagraphIndent : 0;
}

void DeviceTextWriter::beginContent() {
  if (!paragraphOpen_) {
    // Taken before anything below changes, because it depends on size_, breakPending_ and
    // lineIndent_.
    const std::size_t indent = nextIndent();
    // Breaks asked for before the first text are discarded here. Later, one CR ends the line
    // before, and a second makes the empty line.
    if (size_ > 0) {
      std::size_t breaks = 1;
      if (breakPending_ == Break::EmptyLine ||
          (breakPending_ == Break::Paragraph && style_ == ParagraphStyle::Blank)) {
        breaks = 2;
      }
      buffer_.append(breaks, static_cast<char>(kCarriageReturn));
      size_ += breaks;
    }
    lineIndent_.reset();
    breakPending_ = Break::None;
    paragraphOpen_ = true;
    // The offset lies after the CRs and before the indent: with 100 bytes written and an indented
    // paragraph, the CR makes 101, which is recorded, and the indent then brings size_ to 104.
    if (chapterPending_) chapterStarts_.push_back(size_);
    chapterPending_ = false;
    buffer_.append(indent, ' ');
    size_ += indent;
    spacePending_ = false;
    noBreakPending_ = false;
  } else {
    lineIndent_.reset();  // asked for inside a line: nothing to indent
    if (spacePending_) {
      buffer_ += noBreakPending_ ? kNoBreakSpaceHint : ' ';
      ++size_;
      spacePending_ = false;
      noBreakPending_ = false;
    }
  }
}

void DeviceTextWriter::endParagraph() {
  // The held character belongs to the paragraph being ended; written after paragraphOpen_ is
  // cleared, it would begin a new one.
  writePending();
  // A line kept at a paragraph's end (a verse line, a line break) ends the paragraph too.
  if ((paragraphOpen_ && breakPending_ == Break::None) || breakPending_ == Break::Line)
    breakPending_ = Break::Paragraph;
  // A second call in a row changes nothing, since the paragraph is closed and its break already
  // set; a pending empty line stays too.
  paragraphOpen_ = false;
  spacePending_ = false;
  noBreakPending_ = false;
  lineIndent_.reset();
}

void DeviceTextWriter::endLine() {
  writePending();
  // An empty line before a paragraph stays; only an indent is undone.
  if ((paragraphOpen_ && breakPending_ == Break::None) ||
      (breakPending_ == Break::Paragraph && style_ == ParagraphStyle::Indent)) {
    breakPending_ = Break::Line;
  }
  paragraphOpen_ = false;
  spacePending_ = false;
  noBreakPending_ = false;
  // An indent asked for earlier is forgotten here, so indentLine has to be called after the
  // previous line is ended and before the new line's text.
  lineIndent_.reset();
}

void DeviceTextWriter::emptyLine() {
  // Has to come before the break is set, as writing the held character can run beginContent, which
  // clears breakPending_. Repeated calls set the same value and still give one empty line.
  endParagraph();
  breakPending_ = Break::EmptyLine;
}

// The mark waits until beginContent next opens a paragraph; set inside an open one, it applies to
// the one after. If no more text comes, no offset is recorded.
void DeviceTextWriter::beginChapter() { chapterPending_ = true; }

void DeviceTextWriter::finish() {
  // Breaks and spaces still pending are not written, so the text ends with its last character.
  // Without this call the bytes left in the buffer would not reach the sink.
  writePending();
  flush();
}

void DeviceTextWriter::flush() {
  if (buffer_.empty()) return;
  // The span points into buffer_, which is cleared right after, so a sink that needs the bytes
  // later must copy them. size_ is not reset, as it counts the whole text.
  sink_(std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()));
  buffer_.clear();
}

}  // namespace vexo::tools
