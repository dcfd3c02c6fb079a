// A note's marker as the device shows it: "[1]", whatever the book wrote (a superscript digit, a
// bare number, other brackets), since the font has neither superscripts nor raised text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::tools {

// Text longer than this is no marker: a link's text or a note's title is held only so long to
// tell.
inline constexpr std::size_t kMarkerTextLimit = 64;

// The marker's core when `text` (a link's text, a note's title) reads as a marker: a number of
// up to four digits, superscript ones included, or up to four asterisks or daggers, in brackets
// or not. When the book says the link refers to a note (`certain`), any short word does too, but
// not an arrow without letters or digits.
std::optional<std::u32string> noteMarkerCore(std::u32string_view text, bool certain);

// "[" core "]".
std::u32string bracketedMarker(std::u32string_view core);

// True for a link's text without a letter or digit, such as the arrow that leads from a note
// back to its reference.
bool isWayBackSign(std::u32string_view text);

// Whether a note's text already begins with its marker ("1.", "1)", "[1]", "1 Text"), so that
// none is put before it.
bool beginsWithMarker(std::u32string_view text, std::u32string_view core);

}  // namespace vexo::tools
