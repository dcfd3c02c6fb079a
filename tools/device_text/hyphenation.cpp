/*
 * Finds where a word in code page 1251 may take a hyphen by running libhyphen over a lowercase
 * copy and filtering the places it marks. hyphenPoints first turns away words it does not treat,
 * then picks the pattern set by script, re-encoding a Cyrillic word to match its patterns. A
 * marked place is kept only with enough letters on both sides and, in a Russian word, only if it
 * passes the letter and vowel checks. Both dictionaries are loaded by the constructor and live as
 * long as the Hyphenator.
 */
#include "tools/device_text/hyphenation.h"

#include <hyphen.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/cp1251.h"
#include "tools/files/byte_source.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXO_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VEXO_LEAK_CHECKED 1
#endif
#if defined(VEXO_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace vexo::tools {
namespace {

// The small Russian letters in the order of KOI8-R's 0xC0 to 0xDF.
constexpr std::u32string_view kKoi8Lowercase = U"юабцдефгхийклмнопярстужвьызшэщчъ";

constexpr std::uint8_t kCp1251A = 0xC0;         // А
constexpr std::uint8_t kCp1251SmallA = 0xE0;    // а
constexpr std::uint8_t kCp1251SoftSign = 0xFC;  // ь
constexpr std::uint8_t kCp1251HardSign = 0xFA;  // ъ
constexpr std::uint8_t kCp1251ShortI = 0xE9;    // й

// The 64 bytes from 0xC0 up are А to я. Ё (0xA8) and ё (0xB8) lie below them, so a word holding
// either counts as neither script and gets no hyphen points.
bool isCyrillic(std::uint8_t b) { return b >= kCp1251A; }
bool isLatin(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool isCapital(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= kCp1251A && b < kCp1251SmallA);
}
std::uint8_t lowered(std::uint8_t b) {
  return isCapital(b) ? static_cast<std::uint8_t>(b + 0x20) : b;
}

bool isRussianVowel(std::uint8_t b) {
  static constexpr std::u32string_view kVowels = U"аеиоуыэюя";
  return kVowels.find(common::unicodeOfCp1251(lowered(b))) != std::u32string_view::npos;
}

// KOI8-R of each small Cyrillic letter of code page 1251, from а (0xE0).
const std::array<char, 32>& koi8OfSmallLetters() {
  static const std::array<char, 32> table = [] {
    std::array<char, 32> bytes{};
    for (std::size_t k = 0; k < kKoi8Lowercase.size(); ++k) {
      const std::uint8_t cp1251 = *common::cp1251Of(kKoi8Lowercase[k]);
      // A letter's index in the string is its KOI8-R code less 0xC0, and its code page 1251 byte
      // picks the slot: а, at k = 1, puts 0xC1 in slot 0.
      bytes[cp1251 - kCp1251SmallA] = static_cast<char>(0xC0 + k);
    }
    return bytes;
  }();
  return table;
}

// The whole file, read here rather than by libhyphen, which takes a failed read for the end of
// its patterns and would hyphenate with some of them.
std::string patternFile(const std::filesystem::path& path) {
  try {
    FileSource source(path);
    std::string bytes(static_cast<std::size_t>(source.size()), '\0');
    std::size_t held = 0;
    while (held < bytes.size()) {
      const std::size_t got =
          source.read({reinterpret_cast<std::uint8_t*>(bytes.data()) + held, bytes.size() - held});
      // The loop allows for reads that give less than was asked; zero bytes before the buffer is
      // full means the file ended short of the size it reported, and the throw below is reworded
      // by the catch.
      if (got == 0) break;
      held += got;
    }
    if (held != bytes.size()) throw std::runtime_error(path.string() + " became shorter");
    return bytes;
  } catch (const std::exception& error) {
    throw std::runtime_error("cannot read the hyphenation patterns " + path.string() +
                             " (Debian: hyphen-ru, hyphen-en-us): " + error.what());
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libhyphen loses a few bytes of the Russian patterns as it reads them, out of reach of
// hnj_hyphen_free; the sanitizers' leak check is not to blame this program for them.
HyphenDict* loadPatterns(const std::filesystem::path& path) {
  std::string bytes = patternFile(path);
  // The stream reads straight out of `bytes`, which is declared first so that it outlives the
  // stream.
  const std::unique_ptr<std::FILE, FileCloser> memory(fmemopen(bytes.data(), bytes.size(), "r"));
  if (!memory) throw std::runtime_error("cannot read the hyphenation patterns " + path.string());
#if defined(VEXO_LEAK_CHECKED)
  const __lsan::ScopedDisabler libraryLoss;
#endif
  return hnj_hyphen_load_file(memory.get());
}

}  // namespace

// Owns one dictionary. The constructor throws rather than keep a null one, so hyphensOf needs no
// check, and copying is barred because two owners would free it twice.
struct Hyphenator::Patterns {
  explicit Patterns(const std::filesystem::path& path) : dictionary(loadPatterns(path)) {
    if (!dictionary) throw std::runtime_error("no hyphenation patterns in " + path.string());
  }
  ~Patterns() { hnj_hyphen_free(dictionary); }
  Patterns(const Patterns&) = delete;
  Patterns& operator=(const Patterns&) = delete;

  // Odd values mark a hyphen after that byte.
  std::string hyphensOf(const std::string& word) const {
    // libhyphen requires a buffer five bytes longer than the word; the resize at the end drops the
    // surplus, leaving one value for each byte of the word.
    std::string hyphens(word.size() + 5, '\0');
    char** replacements = nullptr;
    int* positions = nullptr;
    int* cuts = nullptr;
    hnj_hyphen_hyphenate2(dictionary, word.data(), static_cast<int>(word.size()), hyphens.data(),
                          nullptr, &replacements, &positions, &cuts);
    // The caller must free what libhyphen allocates here: the replacement strings first, then the
    // array that points to them. The other two may still be null, which free accepts.
    if (replacements) {
      for (std::size_t i = 0; i < word.size(); ++i) std::free(replacements[i]);
      std::free(replacements);
    }
    std::free(positions);
    std::free(cuts);
    hyphens.resize(word.size());
    return hyphens;
  }

  HyphenDict* dictionary;
};

Hyphenator::Hyphenator()
    : Hyphenator("/usr/share/hyphen/hyph_ru_RU.dic", "/usr/share/hyphen/hyph_en_US.dic") {}

Hyphenator::Hyphenator(const std::filesystem::path& russianPatterns,
                       const std::filesystem::path& englishPatterns)
    : russian_(std::make_unique<Patterns>(russianPatterns)),
      english_(std::make_unique<Patterns>(englishPatterns)) {}

// Defaulted here because unique_ptr needs the whole of Patterns to delete it, and the header only
// declares it.
Hyphenator::~Hyphenator() = default;

std::vector<std::size_t> Hyphenator::hyphenPoints(std::string_view word) const {
  std::vector<std::size_t> points;
  if (word.size() < kLeastLettersBeforeHyphen + kLeastLettersAfterHyphen ||
      word.size() > kLongestHyphenatedWord)
    return points;
  bool cyrillic = true;
  bool latin = true;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(word[i]);
    cyrillic = cyrillic && isCyrillic(b);
    latin = latin && isLatin(b);
    if (i > 0 && isCapital(b)) return points;
  }
  if (!cyrillic && !latin) return points;
  std::string lowercase;
  for (const char c : word) {
    const std::uint8_t b = lowered(static_cast<std::uint8_t>(c));
    lowercase += cyrillic ? koi8OfSmallLetters()[b - kCp1251SmallA] : static_cast<char>(b);
  }
  const std::string hyphens = (cyrillic ? *russian_ : *english_).hyphensOf(lowercase);
  const auto holdsVowel = [word](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (isRussianVowel(static_cast<std::uint8_t>(word[i]))) return true;
    }
    return false;
  };
  // `at` counts the letters before the hyphen, so its mark is in byte at - 1. A word of six
  // letters tries 2, 3 and 4.
  for (std::size_t at = kLeastLettersBeforeHyphen; at + kLeastLettersAfterHyphen <= word.size();
       ++at) {
    if ((hyphens[at - 1] & 1) == 0) continue;
    if (cyrillic) {
      const std::uint8_t next = lowered(static_cast<std::uint8_t>(word[at]));
      if (next == kCp1251SoftSign || next == kCp1251HardSign || next == kCp1251ShortI) continue;
      // In "флэшка" a mark after "фл" is dropped, since no vowel stands before it. The search runs
      // over `word`, not the KOI8-R copy, because isRussianVowel expects code page 1251.
      if (!holdsVowel(0, at) || !holdsVowel(at, word.size())) continue;
    }
    points.push_back(at);
  }
  return points;
}

}  // namespace vexo::tools
