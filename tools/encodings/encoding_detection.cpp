#include "tools/encodings/encoding_detection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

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

// What a byte above ASCII reads as in a code page: a Russian letter (its alphabet position, plus
// kAlphabetSize for a capital), or one of these.
enum ByteClass : std::uint8_t {
  kOtherLetter = 2 * kAlphabetSize,  // a Cyrillic letter of another language
  kPunctuation,                      // what Russian text holds besides letters: «», dashes, №
  kPseudographic,                    // box drawing and blocks: the frames of tables
  kUnlikely,                         // controls, symbols, unassigned bytes
  kNoLetter = CodePageScores::kNoLetter,  // ASCII, and what comes before the text
};

// Log-likelihoods of what is not a Russian letter, against those of the letters (about -3).
constexpr double kOtherLetterScore = -6.2;
constexpr double kPunctuationScore = -4.6;
constexpr double kUnlikelyScore = -7.6;
// A frame's line goes on: the same box drawing again is a table's border, in code page 866 above
// all. (Different ones in a row are no border: a word in KOI8-R reads so in code page 866.)
constexpr double kBorderScore = -1.0;
constexpr double kCapitalInsideWordPenalty = 4.0;
constexpr double kCommonPairBonus = 1.0;

constexpr std::uint64_t kHighBytesToBeSure = 40;
constexpr double kMarginToBeSure = 8.0;
// The sample, in bytes above ASCII (nearly all of them letters in one code page or another):
// this many leave no doubt (forty mostly do), and scoring every byte of a
// long book took a fifth of the time of adding it.
constexpr std::uint64_t kSampleHighBytes = std::uint64_t{1} << 16;
// Bytes held while the text may still be UTF-8, scored if it turns out not to be: a text in a
// code page shows that within its first letters. When a longer stretch was well-formed UTF-8,
// the part in a code page comes later, and is scored from where it begins.
constexpr std::size_t kHeldBytes = 4096;
// UTF-8 with a few stray bytes (a file cut or joined, a byte lost in a copy) is still UTF-8: the
// stray bytes decode as replacement characters, which the import reports. In a code page nearly
// every letter makes a malformed sequence, and a well-formed one is a rare pair of a capital and
// a symbol or ё.
constexpr std::uint64_t kUtf8CharactersPerStrayByte = 100;
// So many stray bytes, with too few characters for them, and the text is plainly no UTF-8: the
// rest is not counted. (A page in a code page before a text in UTF-8 makes a code page text.)
constexpr std::uint64_t kStrayBytesToGiveUp = 1024;
// UTF-16 without a byte order mark is told by its high bytes, surveyed in the text's start: in
// Russian text nearly all are 0x00 (ASCII: spaces, digits, line ends), 0x04 (Cyrillic) or 0x20
// (dashes, quotes), a good many of them NUL, and the low bytes are almost never NUL.
constexpr std::uint64_t kUtf16SurveyBytes = std::uint64_t{1} << 16;
constexpr std::uint64_t kUtf16FewestUnits = 16;
constexpr double kUtf16TextHighShare = 0.95;
constexpr double kUtf16NulHighShare = 0.1;
constexpr double kUtf16NulLowShare = 0.01;
// Latin text: its bytes above ASCII are letters inside words of ASCII ones ("café", "Müller"),
// where Russian words are made of them alone. A few stand alone ("à"), so most, not all.
constexpr double kLatinWordShare = 0.8;
constexpr std::uint64_t kLatinBytesToBeSure = 32;
// Ukrainian text has і alone in about one letter of twenty.
constexpr double kUkrainianLetterShare = 0.01;

bool isPunctuation(char32_t c) {
  switch (c) {
    case 0x00A0:  // no-break space
    case 0x00A7:  // §
    case 0x00A9:  // ©
    case 0x00AB:  // «
    case 0x00AD:  // soft hyphen
    case 0x00B0:  // °
    case 0x00B7:  // ·
    case 0x00BB:  // »
    case 0x2030:  // ‰
    case 0x2039:  // ‹
    case 0x203A:  // ›
    case 0x20AC:  // €
    case 0x2116:  // №
    case 0x2122:  // ™
      return true;
    default:
      return c >= 0x2010 && c <= 0x2026;  // dashes, quotes, daggers, bullet, ellipsis
  }
}

std::uint8_t classOf(char32_t c) {
  if (c >= 0x0430 && c <= 0x044F) return static_cast<std::uint8_t>(c - 0x0430);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<std::uint8_t>(kAlphabetSize + c - 0x0410);
  if (c == 0x0451) return kYe;
  if (c == 0x0401) return kAlphabetSize + kYe;
  if (c >= 0x0400 && c <= 0x04FF) return kOtherLetter;
  if (c >= 0x2500 && c <= 0x259F) return kPseudographic;
  return isPunctuation(c) ? kPunctuation : kUnlikely;
}

using ByteClasses = std::array<std::uint8_t, 256>;

// For each scored code page, what each of its bytes reads as.
const std::array<ByteClasses, CodePageScores::kScoredPages>& byteClasses() {
  static const auto classes = [] {
    std::array<ByteClasses, CodePageScores::kScoredPages> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const ByteCharacters& characters = byteCharactersOf(kCyrillicCodePages[i]);
      for (std::size_t b = 0; b < 256; ++b)
        all[i][b] = b < 0x80 ? std::uint8_t{kNoLetter} : classOf(characters[b]);
    }
    return all;
  }();
  return classes;
}

std::size_t pageIndexOf(TextEncoding encoding) {
  return static_cast<std::size_t>(
      std::find(kCyrillicCodePages.begin(), kCyrillicCodePages.end(), encoding) -
      kCyrillicCodePages.begin());
}

bool isLetterClass(std::uint8_t c) { return c < 2 * kAlphabetSize; }

// For each Ukrainian variant, its bytes that hold a Ukrainian letter where the code page it
// varies has another character, and the bytes that are Russian letters in both.
struct VariantBytes {
  std::array<bool, 256> ukrainianLetter{};
  std::array<bool, 256> letter{};
};

const std::array<VariantBytes, kUkrainianVariants.size()>& variantBytes() {
  static const auto bytes = [] {
    std::array<VariantBytes, kUkrainianVariants.size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const ByteCharacters& base = byteCharactersOf(kUkrainianVariants[i].base);
      const ByteCharacters& variant = byteCharactersOf(kUkrainianVariants[i].variant);
      const ByteClasses& baseClasses = byteClasses()[pageIndexOf(kUkrainianVariants[i].base)];
      for (std::size_t b = 0x80; b < 256; ++b) {
        all[i].ukrainianLetter[b] = base[b] != variant[b] && classOf(variant[b]) == kOtherLetter;
        all[i].letter[b] = isLetterClass(baseClasses[b]);
      }
    }
    return all;
  }();
  return bytes;
}

struct LetterScores {
  std::array<double, kAlphabetSize> letter{};
  std::array<std::array<double, kAlphabetSize>, kAlphabetSize> pair{};  // the bonus of a pair
};

const LetterScores& letterScores() {
  static const LetterScores scores = [] {
    LetterScores s;
    for (std::size_t i = 0; i < s.letter.size(); ++i)
      s.letter[i] = std::log(kLetterFrequency[i] / 1000.0);
    for (const auto& [first, second] : kCommonPairs)
      s.pair[static_cast<std::size_t>(first)][static_cast<std::size_t>(second)] = kCommonPairBonus;
    return s;
  }();
  return scores;
}

double scoreOf(std::uint8_t previous, std::uint8_t current) {
  switch (current) {
    case kOtherLetter:
      return kOtherLetterScore;
    case kPunctuation:
      return kPunctuationScore;
    case kPseudographic:
    case kUnlikely:
      return kUnlikelyScore;
    default:
      break;
  }
  const LetterScores& scores = letterScores();
  const std::size_t letter = current % kAlphabetSize;
  double score = scores.letter[letter];
  if (isLetterClass(previous)) {
    if (previous < kAlphabetSize && current >= kAlphabetSize) score -= kCapitalInsideWordPenalty;
    score += scores.pair[previous % kAlphabetSize][letter];
  }
  return score;
}

bool isAsciiLetter(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

}  // namespace

void CodePageScores::countVariantLetters(std::uint8_t byte) {
  const auto& variants = variantBytes();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const VariantBytes& bytes = variants[i];
    if (variantLetterWithoutNeighbour_[i] && bytes.letter[byte]) ++variantLettersInWords_[i];
    variantLetterWithoutNeighbour_[i] = false;
    if (!bytes.ukrainianLetter[byte]) continue;
    if (bytes.letter[previous_]) {
      ++variantLettersInWords_[i];
    } else {
      variantLetterWithoutNeighbour_[i] = true;
    }
  }
}

void CodePageScores::add(std::span<const std::uint8_t> bytes, std::uint64_t highByteLimit) {
  const auto& classes = byteClasses();
  for (const std::uint8_t byte : bytes) {
    if (highBytes_ >= highByteLimit) return;
    if (highWithoutLatinNeighbour_ && isAsciiLetter(byte)) ++inLatinWords_;
    highWithoutLatinNeighbour_ = false;
    countVariantLetters(byte);
    const bool repeat = byte == previous_;
    if (byte < 0x80) {
      previousClass_.fill(kNoLetter);
    } else {
      ++highBytes_;
      if (isAsciiLetter(previous_)) {
        ++inLatinWords_;
      } else {
        highWithoutLatinNeighbour_ = true;
      }
      for (std::size_t i = 0; i < scores_.size(); ++i) {
        const std::uint8_t current = classes[i][byte];
        if (repeat && current == kPseudographic) {
          scores_[i] += kBorderScore;
        } else if (repeat && repeatedBefore_ && isLetterClass(current)) {
          // No Russian word holds a letter three times in a row; a border read as letters does.
          scores_[i] += kUnlikelyScore;
        } else {
          scores_[i] += scoreOf(previousClass_[i], current);
        }
        previousClass_[i] = current;
      }
    }
    repeatedBefore_ = repeat;
    previous_ = byte;
  }
}

void EncodingDetector::feed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  for (std::size_t i = 0; i < bytes.size() && startSize_ < start_.size(); ++i) {
    start_[startSize_++] = bytes[i];
  }
  if (!sawNul_ && std::memchr(bytes.data(), 0, bytes.size())) sawNul_ = true;
  for (std::size_t i = 0; i < bytes.size() && surveyed_ < kUtf16SurveyBytes; ++i, ++surveyed_) {
    const std::size_t odd = surveyed_ & 1;
    nulBytes_[odd] += bytes[i] == 0x00;
    textHighBytes_[odd] += bytes[i] == 0x00 || bytes[i] == 0x04 || bytes[i] == 0x20;
  }
  std::size_t scoredFrom = 0;
  if (utf8Valid_) {
    scoredFrom = validateUtf8(bytes);
    hold(bytes.first(scoredFrom));
    if (!utf8Valid_) {
      scores_.add(held_, kSampleHighBytes);
      held_ = {};
      strayUtf8_.startAfterStrayByte(utf8Characters_);
    }
  }
  if (!utf8Valid_ && scoredFrom < bytes.size()) {
    scores_.add(bytes.subspan(scoredFrom), kSampleHighBytes);
    strayUtf8_.add(bytes.subspan(scoredFrom));
  }
}

std::size_t EncodingDetector::validateUtf8(std::span<const std::uint8_t> bytes) {
  const auto check = [this](std::optional<char32_t> character) {
    if (!character) {
      utf8Valid_ = false;
    } else if (*character >= 0x80) {
      ++utf8Characters_;
    }
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    utf8_.feed(bytes[i], check);
    if (!utf8Valid_) return i + 1;
  }
  return bytes.size();
}

bool Utf8Shapes::mostlyUtf8() const {
  return characters_ >= kUtf8CharactersPerStrayByte * (malformed_ + (pending() ? 1 : 0));
}

void Utf8Shapes::add(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (malformed_ >= kStrayBytesToGiveUp && !mostlyUtf8()) return;
    if (continuations_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        if (--continuations_ == 0) ++characters_;
        continue;
      }
      continuations_ = 0;
      ++malformed_;
    }
    if (byte < 0x80) continue;
    if ((byte & 0xE0) == 0xC0) {
      continuations_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      continuations_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      continuations_ = 3;
    } else {
      ++malformed_;
    }
  }
}

void EncodingDetector::hold(std::span<const std::uint8_t> bytes) {
  const std::size_t room = kHeldBytes - std::min(held_.size(), kHeldBytes);
  const std::span<const std::uint8_t> kept = bytes.first(std::min(room, bytes.size()));
  held_.insert(held_.end(), kept.begin(), kept.end());
}

std::optional<TextEncoding> EncodingDetector::utf16Order() const {
  const auto units = static_cast<double>(surveyed_ / 2);
  if (surveyed_ / 2 < kUtf16FewestUnits) return std::nullopt;
  // Little-endian puts the high byte of each unit at the odd offset.
  for (const auto& [high, order] : {std::pair{std::size_t{1}, TextEncoding::Utf16Le},
                                    std::pair{std::size_t{0}, TextEncoding::Utf16Be}}) {
    const std::size_t low = 1 - high;
    if (static_cast<double>(textHighBytes_[high]) >= kUtf16TextHighShare * units &&
        static_cast<double>(nulBytes_[high]) >= kUtf16NulHighShare * units &&
        static_cast<double>(nulBytes_[low]) <= kUtf16NulLowShare * units)
      return order;
  }
  return std::nullopt;
}

DetectedEncoding EncodingDetector::result() const {
  const auto startsWith = [this](std::initializer_list<std::uint8_t> mark) {
    return startSize_ >= mark.size() && std::equal(mark.begin(), mark.end(), start_.begin());
  };
  if (startsWith({0xEF, 0xBB, 0xBF})) return {TextEncoding::Utf8, true, sawNul_, std::nullopt};
  // Text in a code page may begin with the same two bytes ("яю" in code page 1251), but UTF-16
  // text holds NUL bytes: its spaces and line ends are 0x0020 and 0x000A.
  if (sawNul_ && startsWith({0xFF, 0xFE}))
    return {TextEncoding::Utf16Le, true, false, std::nullopt};
  if (sawNul_ && startsWith({0xFE, 0xFF}))
    return {TextEncoding::Utf16Be, true, false, std::nullopt};
  if (sawNul_) {
    if (const std::optional<TextEncoding> order = utf16Order())
      return {*order, false, false, std::nullopt};
  }
  if (utf8Valid_ && !utf8_.pending())
    return {TextEncoding::Utf8, false, sawNul_, std::nullopt, utf8Characters_ == 0};
  Utf8Shapes stray = strayUtf8_;
  if (utf8Valid_) stray.startAfterStrayByte(utf8Characters_);  // a character cut off at the end
  if (stray.mostlyUtf8()) return {TextEncoding::Utf8, false, sawNul_, std::nullopt};
  CodePageScores scores = scores_;
  // Well-formed but for a sequence cut off at the end: what was held is scored only now.
  if (utf8Valid_) scores.add(held_, kSampleHighBytes);

  std::array<std::size_t, kCyrillicCodePages.size()> ranked{};
  for (std::size_t i = 0; i < ranked.size(); ++i) ranked[i] = i;
  std::stable_sort(ranked.begin(), ranked.end(), [&scores](std::size_t a, std::size_t b) {
    return scores.score(a) > scores.score(b);
  });
  TextEncoding best = kCyrillicCodePages[ranked[0]];
  const TextEncoding second = kCyrillicCodePages[ranked[1]];
  // Ukrainian letters stand inside words, and often; a table's junctions do not.
  for (std::size_t i = 0; i < kUkrainianVariants.size(); ++i) {
    if (best == kUkrainianVariants[i].base &&
        static_cast<double>(scores.variantLettersInWords(i)) >=
            kUkrainianLetterShare * static_cast<double>(scores.highBytes()))
      best = kUkrainianVariants[i].variant;
  }

  const double latinShare = scores.highBytes() == 0
                                ? 0.0
                                : static_cast<double>(scores.highBytesInLatinWords()) /
                                      static_cast<double>(scores.highBytes());
  if (scores.highBytes() > 0 && latinShare >= kLatinWordShare) {
    const bool sure = scores.highBytes() >= kLatinBytesToBeSure;
    return {TextEncoding::Cp1252, false, sawNul_, sure ? std::nullopt : std::optional(best)};
  }
  const bool sure = scores.highBytes() >= kHighBytesToBeSure &&
                    scores.score(ranked[0]) - scores.score(ranked[1]) >= kMarginToBeSure &&
                    latinShare < kLatinWordShare / 2;
  if (sure) return {best, false, sawNul_, std::nullopt};
  return {best, false, sawNul_, latinShare >= kLatinWordShare / 2 ? TextEncoding::Cp1252 : second};
}

DetectedEncoding detectEncoding(std::span<const std::uint8_t> bytes) {
  EncodingDetector detector;
  detector.feed(bytes);
  return detector.result();
}

std::string guessNote(TextEncoding runnerUp) {
  return " (a guess over " + std::string(encodingName(runnerUp)) +
         ": if it reads wrong, give --encoding " + std::string(encodingOption(runnerUp)) +
         " or another that --help lists)";
}

}  // namespace vexo::tools
