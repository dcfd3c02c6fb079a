// The library screen: the selected book's four information lines, or a message when there is no
// book; moves to the next or previous book, opens the book, restores a bookmark.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// The pixels the screen shows of a book's information line: a wider line is cut off. The book
// tool fits the lines it makes to it.
inline constexpr std::int32_t kInfoMaxWidth = 90;

void enterLibrary(bool resetToFirst);
// Reselects the book saved for this screen; false when it no longer exists.
bool restoreLibrarySelection();
void nextBook();
void previousBook();
void openSelectedBook();

void paintLibrary(HostWord ctx);
void handleLibraryKey(std::uint16_t code, std::uint16_t type);

}  // namespace vexo
