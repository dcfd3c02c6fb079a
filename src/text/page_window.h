// The page the reading screen draws: seven line slots that only move forward. Scrolling moves
// the slots up by one and fills the bottom slot with the next display line; every other
// position is reached by rewinding the page and scrolling from the text's first line.
#pragma once

#include <cstdint>

namespace vexo {

inline constexpr std::int32_t kPageLines = 7;
inline constexpr std::int32_t kLineSlotSize = 50;  // at most 49 characters and a zero
inline constexpr std::int32_t kLineWidthLimit = 94;
inline constexpr std::uint8_t kBreakChars[] = {' ', '.', ',', '-'};

// Fills one slot with the next display line: characters with a glyph up to a CR, or up to the
// character that takes the width past the limit, cut back to the last break character.
void fillLine(std::int32_t slot);
// Rewinds the text and empties the page. Until the page is full again, each scroll fills the
// slot below the lines it holds, so a text shorter than a page shows its lines from the top and
// nothing of the page before; a text of seven lines or more gets the same pages as ever.
void rewindPage();
// Moves the slots up by one and fills the bottom one (or, on a page that is not full since it was
// emptied, fills the first empty slot); returns textEnded.
bool scrollOneLine();
// Scrolls up to a page, stopping after the scroll that met the end; returns textEnded.
bool advancePage();
// Scrolls up to `count` lines (none for 0 or less), stopping after the scroll that met the end.
void skipLines(std::int32_t count);

// The zero-terminated code page 1251 text of a slot, 0 at the top of the page.
const std::uint8_t* lineSlot(std::int32_t slot);

}  // namespace vexo
