/*
 * Shows the selected book and turns keys into selection moves, opening a book or the restore
 * prompt. The selection lives in currentBookIndex and currentBook, shared with the library scan:
 * index -1 means no book, and the first book is 1. Entering the screen and each move save the
 * state, so the selection can be found again by the book's id.
 */
#include "screens/library_screen.h"

#include "render/boxes.h"
#include "render/font.h"
#include "screens/bookmark_prompt.h"
#include "screens/key_codes.h"
#include "screens/reading_screen.h"
#include "screens/screen_texts.h"
#include "screens/ui_mode.h"
#include "storage/library_scan.h"
#include "storage/saved_state.h"

namespace vexo {
namespace {

constexpr std::int32_t kLine1Y = 20;
constexpr std::int32_t kLine2Y = 37;
constexpr std::int32_t kLine3Y = 50;
constexpr std::int32_t kLine4Y = 67;
constexpr std::int32_t kNoBooksY = 40;

void drawLibraryHeader(HostWord ctx) {
  drawFrame(ctx, 0, 0, 94, 90);
  // Covers columns 1 to 93 and rows 1 to 15, which leaves the outline at columns 0 and 94 and row
  // 0 intact.
  fillRect(ctx, 1, 1, 92, 15, Colour::DarkGrey);
  setTextColour(Colour::White);
  drawText(ctx, 9, 2, kLibraryTitle.bytes(), kLibraryTitle.length);
  // The ink colour outlasts the call; without this, the text drawn next would be white as well.
  setTextColour(Colour::Black);
}

void drawBookInfo(HostWord ctx) {
  if (currentBookIndex == -1) {
    drawCentredText(ctx, kNoBooksMessage.bytes(), kNoBooksY, kInfoMaxWidth);
    return;
  }
  drawCentredText(ctx, currentBook.line1, kLine1Y, kInfoMaxWidth);
  drawCentredText(ctx, currentBook.line2, kLine2Y, kInfoMaxWidth);
  drawCentredText(ctx, currentBook.line3, kLine3Y, kInfoMaxWidth);
  drawCentredText(ctx, currentBook.line4, kLine4Y, kInfoMaxWidth);
}

void openRestorePrompt() { setPromptMode(PromptMode::Restore); }

constexpr KeyBinding kLibraryKeys[] = {
    {KEY_NEXT, nextBook},
    {KEY_PREV, previousBook},
    {KEY_HASH, openRestorePrompt},
    {KEY_SELECT, openSelectedBook},
};

}  // namespace

bool restoreLibrarySelection() {
  const std::int32_t k = findBookById(savedState.selectedBookId);
  // Found by id rather than by index, and 0 means no match; in that case neither the mode nor the
  // saved state has been touched.
  if (k == 0) return false;
  setUiMode(UiMode::Library);
  selectBook(k);
  saveStateLibrary();
  return true;
}

void enterLibrary(bool resetToFirst) {
  if (restoreLibrarySelection()) return;
  setUiMode(UiMode::Library);
  if (resetToFirst) {
    selectBook(1);
  } else {
    // Reached when the saved book is gone and the caller did not ask for the first one.
    validateCurrentBook();
  }
  saveStateLibrary();
}

void nextBook() {
  if (currentBookIndex == -1) return;
  moveSelection(1);
  saveStateLibrary();
}

void previousBook() {
  // Stops at the first book instead of stepping to index 0.
  if (currentBookIndex == -1 || currentBookIndex == 1) return;
  moveSelection(-1);
  saveStateLibrary();
}

void openSelectedBook() {
  if (currentBookIndex == -1) return;
  // The look-up must succeed before currentBook's file and offset are used; on failure the library
  // stays on screen.
  if (!findBookByIndex(currentBookIndex, true)) return;
  openBookForReading(currentBook.fileId, currentBook.dataOffset);
}

void paintLibrary(HostWord ctx) {
  drawLibraryHeader(ctx);
  drawBookInfo(ctx);
  drawPromptOverlay(ctx);
}

void handleLibraryKey(std::uint16_t code, std::uint16_t type) {
  if (!isScreenKeyType(type)) return;
  if (handlePromptKey(code)) return;
  runKeyBinding(kLibraryKeys, code);
}

}  // namespace vexo
