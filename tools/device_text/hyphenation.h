// Where a word of device text may be hyphenated: libhyphen with the patterns Debian ships
// (hyphen-ru, whose file is in KOI8-R, and hyphen-en-us), the Russian patterns held to the rules
// of Russian hyphenation, which mend what the 2003 patterns get wrong ("фл-эшка"): every part
// holds a vowel, no part begins with ь, ъ or й.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace vexo::tools {

// Letters each side of a hyphen, at least: with two, the narrow line gains most ("ко-", "-ло"),
// and one letter alone is never left on a line.
inline constexpr std::size_t kLeastLettersBeforeHyphen = 2;
inline constexpr std::size_t kLeastLettersAfterHyphen = 2;
// Letters beyond this make no word but a run of them (a code, a line of one letter).
inline constexpr std::size_t kLongestHyphenatedWord = 64;

class Hyphenator {
 public:
  // The patterns in their Debian places; throws std::runtime_error naming a file that is missing.
  Hyphenator();
  Hyphenator(const std::filesystem::path& russianPatterns,
             const std::filesystem::path& englishPatterns);
  ~Hyphenator();
  Hyphenator(const Hyphenator&) = delete;
  Hyphenator& operator=(const Hyphenator&) = delete;

  // The places inside `word` (code page 1251 letters, nothing else) before which a hyphen may
  // go, ascending. None for a word of both scripts, with a capital after its first letter, too
  // short, or longer than any word (kLongestHyphenatedWord).
  std::vector<std::size_t> hyphenPoints(std::string_view word) const;

 private:
  struct Patterns;
  std::unique_ptr<Patterns> russian_;
  std::unique_ptr<Patterns> english_;
};

}  // namespace vexo::tools
