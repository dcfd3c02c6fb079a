// Which character encoding a plain text file is in. A byte order mark decides; so does the NUL
// byte of every ASCII character in UTF-16 without one. Otherwise text
// that is well-formed UTF-8 is UTF-8, and so is text that a few stray bytes spoil. Anything else is
// Latin text in code page 1252 when its bytes above ASCII sit inside words of ASCII letters (as
// accented letters do), else Russian in whichever Cyrillic code page makes the most likely Russian:
// the code pages put the same letters at different bytes, so a wrong one gives rare letters, rare
// letter pairs, capitals in the middle of words and symbols where letters belong.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "tools/encodings/text_encoding.h"

namespace vexo::tools {

struct DetectedEncoding {
  TextEncoding encoding;
  bool byteOrderMark;  // the file began with one
  bool binary;         // NUL bytes outside UTF-16: probably no text at all
  // Set when the code page was a guess, from few letters or by a narrow lead: the one that came
  // next, to name in messages.
  std::optional<TextEncoding> guessedOver;
  bool ascii = false;  // no byte above 0x7F: the same text in every encoding but UTF-16
};

// Scores a text as Russian in each Cyrillic code page and counts what tells Latin text, fed in
// pieces of any size.
class CodePageScores {
 public:
  // Scores `bytes`; stops once `highByteLimit` bytes above ASCII are in.
  void add(std::span<const std::uint8_t> bytes, std::uint64_t highByteLimit);

  std::uint64_t highBytes() const { return highBytes_; }
  // Of those, how many have an ASCII letter on either side.
  std::uint64_t highBytesInLatinWords() const { return inLatinWords_; }
  // Log-likelihood of the text as Russian in kCyrillicCodePages[i].
  double score(std::size_t i) const { return scores_[i]; }
  // How many bytes where kUkrainianVariants[i] has a Ukrainian letter have a letter on either
  // side.
  std::uint64_t variantLettersInWords(std::size_t i) const { return variantLettersInWords_[i]; }

  // What a byte that is no Russian letter in a code page counts as before the next one.
  static constexpr std::uint8_t kNoLetter = 0xFF;
  static constexpr std::size_t kScoredPages = kCyrillicCodePages.size();

 private:
  void countVariantLetters(std::uint8_t byte);

  std::array<double, kScoredPages> scores_{};
  // What the previous byte read as in each code page.
  std::array<std::uint8_t, kScoredPages> previousClass_ = [] {
    std::array<std::uint8_t, kScoredPages> none{};
    none.fill(kNoLetter);
    return none;
  }();
  bool repeatedBefore_ = false;  // the previous byte was the same as the one before it
  std::uint8_t previous_ = 0;
  bool highWithoutLatinNeighbour_ = false;  // the previous byte, if above ASCII
  std::uint64_t highBytes_ = 0;
  std::uint64_t inLatinWords_ = 0;
  // The previous byte, if a variant's Ukrainian letter without a letter before it.
  std::array<bool, kUkrainianVariants.size()> variantLetterWithoutNeighbour_{};
  std::array<std::uint64_t, kUkrainianVariants.size()> variantLettersInWords_{};
};

// What a text that is not well-formed UTF-8 holds of it: the sequences of a lead byte and its
// continuation bytes, and the bytes that fit none. Past the first malformed sequence by shape
// alone (an overlong form counts as a character): enough to tell UTF-8 with stray bytes from a
// code page.
class Utf8Shapes {
 public:
  // Counts on from a malformed sequence after `characters` well-formed ones above ASCII.
  void startAfterStrayByte(std::uint64_t characters) {
    characters_ = characters;
    malformed_ = 1;
  }
  // Stops counting once the text plainly is not UTF-8.
  void add(std::span<const std::uint8_t> bytes);
  // UTF-8 but for a few stray bytes, one cut off at the end among them.
  bool mostlyUtf8() const;
  bool pending() const { return continuations_ > 0; }

 private:
  int continuations_ = 0;  // still wanted by the sequence in progress
  std::uint64_t characters_ = 0;
  std::uint64_t malformed_ = 0;
};

// Fed the whole file in pieces of any size, so that a file of any length is checked in full
// with constant memory. Only a sample is scored: the code page is plain from the text's first
// letters, and a text that stays well-formed UTF-8 to its end is not scored at all.
class EncodingDetector {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  DetectedEncoding result() const;

 private:
  // How many bytes of `bytes` were read while the text was still well-formed UTF-8: all of them,
  // or up to the one that showed it was not. Counts the characters above ASCII.
  std::size_t validateUtf8(std::span<const std::uint8_t> bytes);
  void hold(std::span<const std::uint8_t> bytes);

  // UTF-16 without a byte order mark, when the text's start shows its order.
  std::optional<TextEncoding> utf16Order() const;

  std::array<std::uint8_t, 3> start_{};
  std::size_t startSize_ = 0;
  bool sawNul_ = false;
  // Of the bytes of the start at even and at odd offsets: how many are NUL, and how many could be
  // the high byte of a character of Russian text in UTF-16 (0x00, 0x04 or 0x20).
  std::uint64_t surveyed_ = 0;
  std::array<std::uint64_t, 2> nulBytes_{};
  std::array<std::uint64_t, 2> textHighBytes_{};
  bool utf8Valid_ = true;
  common::Utf8Decoder utf8_;
  std::uint64_t utf8Characters_ = 0;  // above ASCII, while the text is well-formed
  Utf8Shapes strayUtf8_;
  // The text's first bytes while it may be UTF-8, to be scored once it is found not to be.
  std::vector<std::uint8_t> held_;
  CodePageScores scores_;
};

DetectedEncoding detectEncoding(std::span<const std::uint8_t> bytes);

// " (a guess over KOI8-R: if it reads wrong, give --encoding koi8-r or another that --help
// lists)": said after the name of a guessed encoding.
std::string guessNote(TextEncoding runnerUp);

}  // namespace vexo::tools
