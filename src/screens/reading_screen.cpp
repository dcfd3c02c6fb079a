/*
 * Drives the text stream and the page window from keys, keeping readingPosition in step with them.
 * Forward moves read on from where the page stands; backward moves go through gotoLine, which
 * rewinds and skips from the start of the text. Each key move ends by saving the position, even
 * when it could not move.
 */
#include "screens/reading_screen.h"

#include "render/font.h"
#include "screens/bookmark_prompt.h"
#include "screens/key_codes.h"
#include "screens/library_screen.h"
#include "screens/line_arithmetic.h"
#include "screens/position_records.h"
#include "screens/reading_position.h"
#include "screens/ui_mode.h"
#include "text/book_stream.h"
#include "text/page_window.h"

namespace vexo {
namespace {

void drawLineSlot(HostWord ctx, std::int32_t slot, std::int32_t x, std::int32_t y) {
  const std::uint8_t* text = lineSlot(slot);
  // The scan is bounded by the slot's size as well as by the NUL, so a slot filled to the brim is
  // not overrun.
  std::int32_t length = 0;
  while (length < kLineSlotSize && text[length] != 0) ++length;
  drawText(ctx, x, y, text, length);
}

void drawPage(HostWord ctx, std::int32_t x, std::int32_t y) {
  for (std::int32_t slot = 0; slot < kPageLines; ++slot) {
    drawLineSlot(ctx, slot, x, y + kLineStep * slot);
  }
}

void openSavePrompt() { setPromptMode(PromptMode::Save); }
void openRestorePrompt() { setPromptMode(PromptMode::Restore); }

constexpr KeyBinding kReadingKeys[] = {
    {KEY_PREV, pageUp},
    {KEY_NEXT, pageDown},
    {KEY_BACK, leaveReading},
    {KEY_HASH, openRestorePrompt},
    {KEY_STAR, openSavePrompt},
    {KEY_1, lineUp},
    {KEY_2, pageUp},
    {KEY_3, gotoStart},
    {KEY_4, lineDown},
    {KEY_5, pageDown},
    {KEY_6, gotoEnd},
};

}  // namespace

void openBookForReading(std::int32_t fileId, std::uint32_t dataOffset) {
  openBookAtLine(fileId, dataOffset, 1);
}

void openBookAtLine(std::int32_t fileId, std::uint32_t dataOffset, std::int32_t line) {
  // A bookmark can be restored while a book is open, and the old stream must be closed before
  // another is opened. The mode is what tells, so it is tested before being set.
  if (uiMode() == UiMode::Reading) closeStream();
  setUiMode(UiMode::Reading);
  openStream(fileId, dataOffset);
  gotoLine(line);
  saveStateReading();
}

void gotoLine(std::int32_t n) {
  rewindPage();
  if (n > 1) skipLines(n - 1);
  readingPosition.topLine = n;
  readingPosition.atEnd = advancePage();
}

void lineDown() {
  // At the end neither the page nor topLine moves, so repeated presses do not push the saved line
  // past the text.
  if (!readingPosition.atEnd) {
    readingPosition.atEnd = scrollOneLine();
    readingPosition.topLine = addLines(readingPosition.topLine, 1);
  }
  saveStateReading();
}

void pageDown() {
  if (!readingPosition.atEnd) {
    readingPosition.atEnd = advancePage();
    readingPosition.topLine = addLines(readingPosition.topLine, kPageLines);
  }
  saveStateReading();
}

void lineUp() {
  const std::int32_t n = addLines(readingPosition.topLine, -1);
  gotoLine(n < 1 ? 1 : n);
  saveStateReading();
}

void pageUp() {
  const std::int32_t n = addLines(readingPosition.topLine, -kPageLines);
  gotoLine(n < 1 ? 1 : n);
  saveStateReading();
}

void gotoStart() {
  gotoLine(1);
  saveStateReading();
}

void gotoEnd() {
  while (!readingPosition.atEnd) {
    readingPosition.atEnd = advancePage();
    readingPosition.topLine = addLines(readingPosition.topLine, kPageLines);
  }
  saveStateReading();
}

void leaveReading() {
  // Closed while the mode is still Reading; once enterLibrary has changed it, openBookAtLine would
  // no longer close this stream.
  closeStream();
  enterLibrary(false);
}

void paintReading(HostWord ctx) {
  drawPage(ctx, kPageX, kPageY);
  drawPromptOverlay(ctx);
}

void handleReadingKey(std::uint16_t code, std::uint16_t type) {
  if (!isScreenKeyType(type)) return;
  // The prompt comes first, so a digit typed as a slot number does not also turn the page.
  if (handlePromptKey(code)) return;
  runKeyBinding(kReadingKeys, code);
}

}  // namespace vexo
