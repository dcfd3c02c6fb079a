#include "tools/encoding_detection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "tools/ascii_case.h"

namespace vexo::tools {
namespace {

constexpr int kAlphabetSize = 32;  // а to я without ё, which counts as е
constexpr int kYe = 5;

// How often each letter of the alphabet occurs in Russian prose, per thousand letters.
constexpr double kLetterFrequency[kAlphabetSize] = {
    80.1, 15.9, 45.4, 17.0, 29.8, 84.5, 9.4, 16.5, 73.5, 12.1, 34.9, 44.0, 32.1, 67.0, 109.7, 28.1,
    47.3, 54.7, 62.6, 26.2, 2.6,  9.7,  4.8, 14.4, 7.3,  3.6,  0.4,  19.0, 17.4, 3.2,  6.4,   20.1,
};

// The commonest letter pairs of Russian, as alphabet positions.
constexpr std::pair<int, int> kCommonPairs[] = {
    {17, 18}, {13, 14}, {18, 14}, {13, 0},  {5, 13},  {14, 2},  {13, 8},  {16, 0},  {2, 14},
    {10, 14}, {15, 16}, {16, 14}, {0, 11},  {15, 14}, {5, 16},  {5, 18},  {11, 8},  {14, 18},
    {16, 5},  {13, 5},  {10, 0},  {18, 28}, {2, 0},   {14, 16}, {14, 17}, {14, 11}, {3, 14},
    {0, 13},  {11, 0},  {5, 11},  {8, 13},  {8, 18},  {5, 3},   {14, 12},
};

// The alphabet position of each KOI8-R letter byte, 0xC0 to 0xDF (and, in capitals, 0xE0 to 0xFF).
constexpr int kKoi8rLetterOrder[kAlphabetSize] = {
    30, 0,  1,  22, 4,  5,  20, 3, 21, 8,  9, 10, 11, 12, 13, 14,
    15, 31, 16, 17, 18, 19, 6,  2, 28, 27, 7, 24, 29, 25, 23, 26,
};

constexpr double kCapitalInsideWordPenalty = 4.0;
constexpr double kCommonPairBonus = 1.0;
// Box-drawing bytes read as KOI8-R: code page 1251 puts quotes and dashes there.
constexpr double kKoi8rPseudographicPenalty = 2.0;
constexpr std::uint64_t kLettersToBeSure = 40;
constexpr double kMarginToBeSure = 8.0;
// The sample: this many letters leave no doubt (forty mostly do), and scoring every byte of a
// long book took a fifth of the time of adding it.
constexpr std::uint64_t kSampleLetters = std::uint64_t{1} << 16;
// Bytes held while the text may still be UTF-8, scored if it turns out not to be: a text in a
// code page shows that within its first letters. When a longer stretch was well-formed UTF-8,
// the part in a code page comes later, and is scored from where it begins.
constexpr std::size_t kHeldBytes = 4096;

struct Letter {
  int position;  // in the alphabet, 0 to 31
  bool capital;
};

std::optional<Letter> cp1251Letter(std::uint8_t byte) {
  if (byte >= 0xC0) return Letter{(byte - 0xC0) & 0x1F, byte < 0xE0};
  if (byte == 0xA8) return Letter{kYe, true};
  if (byte == 0xB8) return Letter{kYe, false};
  return std::nullopt;
}

std::optional<Letter> koi8rLetter(std::uint8_t byte) {
  if (byte >= 0xC0) return Letter{kKoi8rLetterOrder[(byte - 0xC0) & 0x1F], byte >= 0xE0};
  if (byte == 0xB3) return Letter{kYe, true};
  if (byte == 0xA3) return Letter{kYe, false};
  return std::nullopt;
}

const double* letterScores() {
  static const auto scores = [] {
    std::array<double, kAlphabetSize> s{};
    for (int i = 0; i < kAlphabetSize; ++i)
      s[static_cast<std::size_t>(i)] = std::log(kLetterFrequency[i] / 1000.0);
    return s;
  }();
  return scores.data();
}

bool isCommonPair(int first, int second) {
  return std::any_of(std::begin(kCommonPairs), std::end(kCommonPairs),
                     [&](const std::pair<int, int>& pair) {
                       return pair.first == first && pair.second == second;
                     });
}

double pairScore(std::optional<Letter> previous, std::optional<Letter> current) {
  if (!current) return 0;
  double score = letterScores()[current->position];
  if (previous) {
    if (!previous->capital && current->capital) score -= kCapitalInsideWordPenalty;
    if (isCommonPair(previous->position, current->position)) score += kCommonPairBonus;
  }
  return score;
}

}  // namespace

std::string_view encodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return "UTF-8";
    case TextEncoding::Utf16Le:
      return "UTF-16LE";
    case TextEncoding::Utf16Be:
      return "UTF-16BE";
    case TextEncoding::Cp1251:
      return "code page 1251";
    case TextEncoding::Koi8r:
      return "KOI8-R";
  }
  return "?";
}

std::optional<TextEncoding> encodingNamed(std::string_view name) {
  const std::string key = asciiLowered(name);
  if (key == "utf-8" || key == "utf8") return TextEncoding::Utf8;
  if (key == "utf-16" || key == "utf16" || key == "utf-16le") return TextEncoding::Utf16Le;
  if (key == "utf-16be") return TextEncoding::Utf16Be;
  if (key == "cp1251" || key == "windows-1251") return TextEncoding::Cp1251;
  if (key == "koi8-r" || key == "koi8r") return TextEncoding::Koi8r;
  return std::nullopt;
}

void CodePageScores::add(std::span<const std::uint8_t> bytes, std::uint8_t previous,
                         std::uint64_t letterLimit) {
  for (const std::uint8_t byte : bytes) {
    if (letters >= letterLimit) return;
    // ASCII is no letter in either code page and scores nothing.
    if (byte >= 0x80) {
      const std::optional<Letter> inCp1251 = cp1251Letter(byte);
      const std::optional<Letter> inKoi8r = koi8rLetter(byte);
      if (inCp1251 || inKoi8r) ++letters;
      cp1251 += pairScore(cp1251Letter(previous), inCp1251);
      koi8r += pairScore(koi8rLetter(previous), inKoi8r);
      if (byte < 0xC0 && !inKoi8r) koi8r -= kKoi8rPseudographicPenalty;
    }
    previous = byte;
  }
}

void EncodingDetector::feed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  for (std::size_t i = 0; i < bytes.size() && startSize_ < start_.size(); ++i) {
    start_[startSize_++] = bytes[i];
  }
  byteCount_ += bytes.size();
  if (!sawNul_ && std::memchr(bytes.data(), 0, bytes.size())) sawNul_ = true;
  std::size_t scoredFrom = 0;
  if (utf8Valid_) {
    scoredFrom = validateUtf8(bytes);
    hold(bytes.first(scoredFrom));
    if (!utf8Valid_) {
      scores_.add(held_, 0, kSampleLetters);
      held_ = {};
    }
  }
  if (!utf8Valid_ && scoredFrom < bytes.size()) {
    scores_.add(bytes.subspan(scoredFrom), scoredFrom > 0 ? bytes[scoredFrom - 1] : last_,
                kSampleLetters);
  }
  last_ = bytes.back();
}

std::size_t EncodingDetector::validateUtf8(std::span<const std::uint8_t> bytes) {
  const auto check = [this](std::optional<char32_t> character) {
    if (!character) utf8Valid_ = false;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    utf8_.feed(bytes[i], check);
    if (!utf8Valid_) return i + 1;
  }
  return bytes.size();
}

void EncodingDetector::hold(std::span<const std::uint8_t> bytes) {
  const std::size_t room = kHeldBytes - std::min(held_.size(), kHeldBytes);
  const std::span<const std::uint8_t> kept = bytes.first(std::min(room, bytes.size()));
  held_.insert(held_.end(), kept.begin(), kept.end());
}

DetectedEncoding EncodingDetector::result() const {
  const auto startsWith = [this](std::initializer_list<std::uint8_t> mark) {
    return startSize_ >= mark.size() && std::equal(mark.begin(), mark.end(), start_.begin());
  };
  if (startsWith({0xEF, 0xBB, 0xBF})) return {TextEncoding::Utf8, true, sawNul_, false};
  if (startsWith({0xFF, 0xFE})) return {TextEncoding::Utf16Le, true, false, false};
  if (startsWith({0xFE, 0xFF})) return {TextEncoding::Utf16Be, true, false, false};
  if (utf8Valid_ && !utf8_.pending()) return {TextEncoding::Utf8, false, sawNul_, false};
  CodePageScores scores = scores_;
  // Well-formed but for a sequence cut off at the end: what was held is scored only now.
  if (utf8Valid_) scores.add(held_, 0, kSampleLetters);
  const bool koi8r = scores.koi8r > scores.cp1251;
  const bool sure = scores.letters >= kLettersToBeSure &&
                    std::abs(scores.koi8r - scores.cp1251) >= kMarginToBeSure;
  return {koi8r ? TextEncoding::Koi8r : TextEncoding::Cp1251, false, sawNul_, !sure};
}

DetectedEncoding detectEncoding(std::span<const std::uint8_t> bytes) {
  EncodingDetector detector;
  detector.feed(bytes);
  return detector.result();
}

}  // namespace vexo::tools
