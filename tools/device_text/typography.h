// The rules of Russian typesetting that the line setter keeps, asked of the words of a
// paragraph of device text (runs of bytes without a space): which spaces must not end a line,
// where inside a word a line may end, and which line ends split a number or leave a one-letter
// word behind.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexo::tools {

// A word of one letter, after any opening quote or bracket: "в", "(и", "I".
bool isOneLetterWord(std::string_view word);

// Whether the space between `word` and `next` must not end a line: after a one-letter word, an
// initial or a one-letter abbreviation ("А.", "т."), "No" before its number, between the digit
// groups of a number ("10 000"), before a dash set between words, and after a dialogue dash that
// opens its paragraph (`opensParagraph`: `word` is the paragraph's first).
bool keepsWithNextWord(std::string_view word, std::string_view next, bool opensParagraph);

// The letters of a word that hyphenation may cut: the word without the punctuation before and
// after it, as [begin, end) of `word`; empty when what is left holds anything but letters (a
// number, an address, "т.е.", a word holding a hyphen).
struct WordCore {
  std::size_t begin;
  std::size_t end;
};
WordCore hyphenableCore(std::string_view word);

// Whether a line end between `before` (the line's text) and `after` (the next line's) splits a
// number: inside it ("3," / "14") or between its digit groups ("10" / "000"). `atSpace`: the
// lines met at a space.
bool splitsNumber(std::string_view before, std::string_view after, bool atSpace);

// The last word of a line's text, spaces after it left out.
std::string_view lastWordOf(std::string_view line);

}  // namespace vexo::tools
