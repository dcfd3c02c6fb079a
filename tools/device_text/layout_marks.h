// The bytes by which set text differs from the text the reader would break itself. The line
// setter ends each line it makes with a CR after a mark, a byte the font has no glyph for, so
// the reader skips it at no width and never shows it: a line ended at a space is kSpaceMark CR
// in the space's place (a space at a line's end shows nothing), one ended inside a word (after
// its hyphen, or a word wider than a line) is kBreakMark CR, a hyphen inserted is '-'
// kHyphenMark CR. Device text holds no mark (it is made of glyph bytes, spaces and CRs alone), so
// taking them out gives that text back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::tools {

inline constexpr char kSpaceMark = 0x1D;
inline constexpr char kBreakMark = 0x1F;
inline constexpr char kHyphenMark = 0x1E;

// What the device text writer keeps for the line setter, and the setter alone takes out again:
// a space that must not break (code page 1251's no-break space, where device text has a space)
// and a place a word may be hyphenated (its soft hyphen, where device text has nothing).
inline constexpr char kNoBreakSpaceHint = static_cast<char>(0xA0);
inline constexpr char kSoftHyphenHint = static_cast<char>(0xAD);

// Removes the setter's marks, and the CRs and hyphens they came with, from a text handed over in
// pieces: a hyphen waits for the next piece to say whether a mark follows it.
class LayoutMarkStripper {
 public:
  // Appends what `piece` holds of the text without marks to `out`.
  void strip(std::string_view piece, std::string& out);
  // Appends what is still held back: a hyphen at the very end of the text.
  void finish(std::string& out);

 private:
  bool hyphenHeld_ = false;
  bool crDue_ = false;  // a mark came last: the CR after it is the mark's
};

// The text without marks, whole.
std::string withoutLayoutMarks(std::string_view text);

}  // namespace vexo::tools
