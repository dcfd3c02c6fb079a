#include "tools/readers/plain_text/chapter_headings.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/cp1251.h"

namespace vexo::tools {
namespace {

// Headings are short: "Глава двадцать третья. В которой ..." still fits.
constexpr std::size_t kLongestHeading = 80;
// Characters of a paragraph's start that show more than a heading's bytes in most paragraphs.
constexpr std::size_t kMeasured = kLongestHeading + 16;

// Small case for ASCII and Cyrillic code page 1251 letters.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF))
      c = static_cast<char>(byte + 0x20);
  }
  return out;
}

std::string cp1251(std::string_view utf8) { return common::encodeCp1251(utf8).value_or(""); }

// Words a heading begins with, then ordinal and cardinal words that may number it; in small
// case, code page 1251.
struct HeadingWords {
  std::vector<std::string> openers;  // followed by a number
  std::vector<std::string> alone;    // a heading by themselves
  std::vector<std::string> numbers;
};

const HeadingWords& headingWords() {
  static const HeadingWords words = [] {
    HeadingWords w;
    for (const char* word : {"глава", "часть", "книга", "том", "chapter", "part", "book"})
      w.openers.push_back(cp1251(word));
    for (const char* word : {"пролог", "эпилог", "prologue", "epilogue", "предисловие",
                             "послесловие", "введение", "заключение"})
      w.alone.push_back(cp1251(word));
    for (const char* word :
         {"перв",   "втор",  "трет",   "четверт",    "пят",       "шест",    "седьм",
          "восьм",  "девят", "десят",  "одиннадцат", "двенадцат", "последн", "first",
          "second", "third", "fourth", "fifth",      "sixth",     "seventh", "eighth",
          "ninth",  "tenth", "one",    "two",        "three",     "four",    "five",
          "six",    "seven", "eight",  "nine",       "ten",       "last"})
      w.numbers.push_back(cp1251(word));
    return w;
  }();
  return words;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// I, IV, XII, MCMXC: Roman numerals in ASCII capitals (small case here).
bool isRomanNumeral(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (std::string_view("ivxlcdm").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The first word of `text` (letters and digits), and what follows it.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() &&
         std::string_view(" .,:;!?-)(\"'").find(text[end]) == std::string_view::npos)
    ++end;
  return {text.substr(0, end), text.substr(end)};
}

bool isNumberWord(std::string_view word) {
  if (word.empty()) return false;
  if (isDigit(word.front()) || isRomanNumeral(word)) return true;
  for (const std::string& number : headingWords().numbers) {
    if (startsWith(word, number)) return true;
  }
  return false;
}

// Nothing but punctuation and spaces.
bool isBare(std::string_view rest) {
  for (const char c : rest) {
    if (std::string_view(" .:-").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Whether a paragraph whose device text begins with `start`, a whole word at least, may be a
// heading as far as its first word tells.
bool mayBeginHeading(std::string_view start) {
  const std::string text = lowered(start);
  std::string_view line = text;
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const std::string_view word = firstWord(line).first;
  if (word.empty()) return false;
  if (isRomanNumeral(word)) return true;
  for (const std::vector<std::string>* words : {&headingWords().alone, &headingWords().openers}) {
    if (std::find(words->begin(), words->end(), word) != words->end()) return true;
  }
  return false;
}

}  // namespace

bool isChapterHeading(std::string_view deviceParagraph) {
  if (deviceParagraph.size() > kLongestHeading) return false;
  const std::string text = lowered(deviceParagraph);
  std::string_view line = text;
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const auto [word, rest] = firstWord(line);
  if (word.empty()) return false;
  // A Roman numeral alone is a heading only in capitals: "I" but not "i", "ix." but not "mix".
  if (isRomanNumeral(word) && isBare(rest)) {
    const std::string_view original =
        deviceParagraph.substr(deviceParagraph.find_first_not_of(' '), word.size());
    return original.find_first_not_of("IVXLCDM") == std::string_view::npos;
  }
  for (const std::string& alone : headingWords().alone) {
    if (word == alone) return true;
  }
  for (const std::string& opener : headingWords().openers) {
    if (word != opener) continue;
    std::string_view next = rest;
    while (!next.empty() && next.front() == ' ') next.remove_prefix(1);
    return isNumberWord(firstWord(next).first);
  }
  return false;
}

void ChapterHeadingMarker::text(std::u32string_view characters) {
  if (!holding_) {
    writer_.text(characters);
    return;
  }
  held_ += characters;
  if (held_.size() <= kHeldCharacters && mayBeHeading()) return;
  writer_.text(held_);
  held_.clear();
  holding_ = false;
}

// Nothing after a space changes the device text before it: the text up to a space is measured,
// which tells most paragraphs from a heading by their first word or by their start's length.
bool ChapterHeadingMarker::mayBeHeading() const {
  const std::u32string_view held = held_;
  std::size_t start = 0;
  while (start < held.size() && isSpaceCharacter(held[start])) ++start;
  if (const std::size_t space = held.find(U' ', start); space != std::u32string_view::npos) {
    const std::string word = deviceLineOf(held.substr(0, space)).bytes;
    if (!word.empty() && !mayBeginHeading(word)) return false;
  }
  const std::size_t measured = held.find(U' ', std::min(held.size(), kMeasured));
  return writer_.nextIndent() + deviceLineOf(held.substr(0, measured)).bytes.size() <=
         kLongestHeading;
}

void ChapterHeadingMarker::endHeld() {
  if (holding_ && !held_.empty()) {
    // The paragraph as the writer will write it: its indent, then its text.
    const std::string paragraph =
        std::string(writer_.nextIndent(), ' ') + deviceLineOf(held_).bytes;
    if (isChapterHeading(paragraph)) writer_.beginChapter();
    writer_.text(held_);
    held_.clear();
  }
  holding_ = true;
}

void ChapterHeadingMarker::endParagraph() {
  endHeld();
  writer_.endParagraph();
}

void ChapterHeadingMarker::endLine() {
  endHeld();
  writer_.endLine();
}

void ChapterHeadingMarker::emptyLine() {
  endHeld();
  writer_.emptyLine();
}

}  // namespace vexo::tools
