// Which character encoding a plain text file is in. A byte order mark decides; otherwise text
// that is well-formed UTF-8 is UTF-8, and anything else is taken as Russian in code page 1251
// or KOI8-R, whichever makes the more likely Russian: the two code pages put the same letters
// at different bytes, so the wrong one gives rare letters, rare letter pairs and capitals in
// the middle of words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace vexo::tools {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be, Cp1251, Koi8r };

// "UTF-8", "UTF-16LE", "code page 1251", "KOI8-R": for messages.
std::string_view encodingName(TextEncoding encoding);
// The --encoding spellings: utf-8, utf-16 (little-endian unless a byte order mark says
// otherwise), utf-16le, utf-16be, cp1251 (or windows-1251), koi8-r; case does not matter.
std::optional<TextEncoding> encodingNamed(std::string_view name);

struct DetectedEncoding {
  TextEncoding encoding;
  bool byteOrderMark;  // the file began with one
  bool binary;         // NUL bytes outside UTF-16: probably no text at all
  bool guessed;        // code page 1251 or KOI8-R with too few letters to be sure
};

// Log-likelihood scores of a text as Russian in each of the two code pages.
struct CodePageScores {
  double cp1251 = 0;
  double koi8r = 0;
  std::uint64_t letters = 0;  // bytes that are a Cyrillic letter in either code page

  // Scores `bytes`, whose first one follows `previous`; stops once `letterLimit` letters are in.
  void add(std::span<const std::uint8_t> bytes, std::uint8_t previous, std::uint64_t letterLimit);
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
  // or up to the one that showed it was not.
  std::size_t validateUtf8(std::span<const std::uint8_t> bytes);
  void hold(std::span<const std::uint8_t> bytes);

  std::array<std::uint8_t, 3> start_{};
  std::size_t startSize_ = 0;
  std::uint64_t byteCount_ = 0;
  bool sawNul_ = false;
  bool utf8Valid_ = true;
  common::Utf8Decoder utf8_;
  // The text's first bytes while it may be UTF-8, to be scored once it is found not to be.
  std::vector<std::uint8_t> held_;
  CodePageScores scores_;
  std::uint8_t last_ = 0;  // the last byte fed
};

DetectedEncoding detectEncoding(std::span<const std::uint8_t> bytes);

}  // namespace vexo::tools
