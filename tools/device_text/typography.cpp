/*
 * Answers yes-or-no questions about single words and line ends by looking at bytes alone, with no
 * state between calls. Small byte tests feed word tests, and these feed the public rules. The rule
 * for digit groups is shared: one function applies it to a space inside a line, another to a line
 * end already chosen. Results that are views point into the caller's text.
 */
#include "tools/device_text/typography.h"

#include <cstdint>

namespace vexo::tools {
namespace {

// The cast comes first because a plain char may be signed, and bytes from 0xC0 up would then
// compare as negative.
bool isLetter(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0xC0;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCapitalLetter(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b < 0xE0);
}
bool isOpening(char c) { return c == '"' || c == '\'' || c == '(' || c == '[' || c == '<'; }

std::string_view withoutOpenings(std::string_view word) {
  while (!word.empty() && isOpening(word.front())) word.remove_prefix(1);
  return word;
}

bool isDash(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (c != '-') return false;
  }
  return true;
}

bool isAllDigits(std::string_view word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// Three digits, then nothing or punctuation: a number's next group.
bool isDigitGroup(std::string_view word) {
  if (word.size() < 3 || !isDigit(word[0]) || !isDigit(word[1]) || !isDigit(word[2])) return false;
  // "000" and "000," pass; "0000" and "000x" do not.
  return word.size() == 3 || (!isDigit(word[3]) && !isLetter(word[3]));
}

}  // namespace

bool isOneLetterWord(std::string_view word) {
  word = withoutOpenings(word);
  return word.size() == 1 && isLetter(word[0]);
}

bool keepsWithNextWord(std::string_view word, std::string_view next, bool opensParagraph) {
  if (isOneLetterWord(word) || isDash(next)) return true;
  // Elsewhere a line may end after a dash, so only the paragraph's first word is held here.
  if (opensParagraph && isDash(word)) return true;
  const std::string_view bare = withoutOpenings(word);
  if (bare.size() == 2 && isLetter(bare[0]) && bare[1] == '.') return true;
  if (bare == "No" && !next.empty() && isDigit(next[0])) return true;
  if (isAllDigits(bare) && bare.size() <= 3 && isDigitGroup(next)) return true;
  return false;
}

WordCore hyphenableCore(std::string_view word) {
  std::size_t begin = 0;
  while (begin < word.size() && !isLetter(word[begin]) && !isDigit(word[begin])) ++begin;
  std::size_t end = word.size();
  while (end > begin && !isLetter(word[end - 1]) && !isDigit(word[end - 1])) --end;
  for (std::size_t i = begin; i < end; ++i) {
    if (!isLetter(word[i])) return {0, 0};
  }
  // A capital inside marks a name or an abbreviation: "iPhone", "СССР".
  for (std::size_t i = begin + 1; i < end; ++i) {
    // The scan starts one past the first letter, so a word with just its initial capital can still
    // be cut.
    if (isCapitalLetter(word[i])) return {0, 0};
  }
  if (begin == end) return {0, 0};
  return {begin, end};
}

bool splitsNumber(std::string_view before, std::string_view after, bool atSpace) {
  if (after.empty() || before.empty() || !isDigit(after[0])) return false;
  if (atSpace) {
    const std::string_view word = lastWordOf(before);
    // With "10" before and "000 men" after, only "000" is tested; without a space, find gives npos
    // and substr takes all of `after`.
    return isAllDigits(word) && word.size() <= 3 && isDigitGroup(after.substr(0, after.find(' ')));
  }
  std::size_t last = before.size() - 1;
  // Steps over one separator: "3," is judged by its 3. A lone "," stays put and gives false.
  if ((before[last] == ',' || before[last] == '.') && last > 0) --last;
  return isDigit(before[last]);
}

// Empty for a line of spaces alone, which the digit test then rejects.
std::string_view lastWordOf(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  std::size_t begin = end;
  while (begin > 0 && line[begin - 1] != ' ') --begin;
  return line.substr(begin, end - begin);
}

}  // namespace vexo::tools
