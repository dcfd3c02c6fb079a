/*
 * Reduces the text of a note reference to a bare core and tests other text against such a core.
 * noteMarkerCore strips spaces and paired brackets, turns superscript digits into plain ones and
 * then judges what is left, so "[²]" gives "2". beginsWithMarker expects a core in that form.
 */
#include "tools/device_text/note_marker.h"

#include <algorithm>

#include "tools/device_text/device_text.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kLongestStrictMarker = 4;
constexpr std::size_t kLongestWordMarker = 6;

// Brackets pair by index with kClosing, so the two strings must keep the same order and length.
constexpr std::u32string_view kOpening = U"([{<⟨";
constexpr std::u32string_view kClosing = U")]}>⟩";
constexpr std::u32string_view kSigns = U"*†‡";

std::u32string_view trimmed(std::u32string_view text) {
  while (!text.empty() && isSpaceCharacter(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceCharacter(text.back())) text.remove_suffix(1);
  return text;
}

// "(1)" and "[[1]]" are "1"; brackets that do not pair stay.
std::u32string_view withoutBrackets(std::u32string_view text) {
  for (;;) {
    text = trimmed(text);
    if (text.size() < 2) return text;
    const std::size_t kind = kOpening.find(text.front());
    if (kind == std::u32string_view::npos || kClosing[kind] != text.back()) return text;
    text = text.substr(1, text.size() - 2);
  }
}

char32_t plainDigitOf(char32_t c) {
  if (c == U'¹') return U'1';
  if (c == U'²') return U'2';
  if (c == U'³') return U'3';
  // ⁰ and ⁴ to ⁹ share one Unicode run in which the distance from ⁰ is the digit; ¹, ² and ³ lie
  // outside it and are handled above.
  if (c == U'⁰' || (c >= U'⁴' && c <= U'⁹')) return static_cast<char32_t>(U'0' + (c - U'⁰'));
  return c;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isSign(char32_t c) { return kSigns.find(c) != std::u32string_view::npos; }

bool isLetterOrDigit(char32_t c) {
  return isDigit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
         (c >= 0x00C0 && c <= 0x024F) || (c >= 0x0400 && c <= 0x04FF);
}

}  // namespace

std::optional<std::u32string> noteMarkerCore(std::u32string_view text, bool certain) {
  std::u32string core(withoutBrackets(text));
  std::transform(core.begin(), core.end(), core.begin(), plainDigitOf);
  // This must come before the all_of tests, which hold for an empty string.
  if (core.empty()) return std::nullopt;
  const bool number = std::all_of(core.begin(), core.end(), isDigit);
  const bool signs = std::all_of(core.begin(), core.end(), isSign);
  if ((number || signs) && core.size() <= kLongestStrictMarker) return core;
  const bool word = std::none_of(core.begin(), core.end(), isSpaceCharacter) &&
                    std::any_of(core.begin(), core.end(), isLetterOrDigit);
  // With `certain`, short words such as "12a" pass too, and so do numbers of five or six digits.
  if (certain && word && core.size() <= kLongestWordMarker) return core;
  return std::nullopt;
}

std::u32string bracketedMarker(std::u32string_view core) {
  return U"[" + std::u32string(core) + U"]";
}

// True for an arrow or other signs alone, and for empty text; one letter or digit makes it false.
bool isWayBackSign(std::u32string_view text) {
  return std::none_of(text.begin(), text.end(), isLetterOrDigit);
}

bool beginsWithMarker(std::u32string_view text, std::u32string_view core) {
  text = trimmed(text);
  if (!text.empty() && kOpening.find(text.front()) != std::u32string_view::npos)
    text.remove_prefix(1);
  if (core.empty() || !text.starts_with(core)) return false;
  // The core must end where the number or word does: "1" matches "1. Text" and "[1] Text" but not
  // "12 Text".
  return text.size() == core.size() || !isLetterOrDigit(text[core.size()]);
}

}  // namespace vexo::tools
