/*
 * Writes the screen as lines of text, choosing the body by uiMode and then adding the prompt
 * block. Each line passes through the string_view appendLine, which converts it to UTF-8 and ends
 * it with a newline.
 */
#include "sim/front_ends/screen_contents.h"

#include "common/cp1251.h"
#include "screens/screen_texts.h"

namespace vexo::sim {
namespace {

void appendLine(std::string& out, std::string_view cp1251) {
  out += common::utf8FromCp1251(cp1251);
  out += '\n';
}

void appendLine(std::string& out, const ScreenText& text) {
  appendLine(out, std::string_view(text.text, static_cast<std::size_t>(text.length)));
}

}  // namespace

std::string describeScreen(const ScreenContents& contents) {
  std::string out;
  if (contents.uiMode == 5) {
    for (const std::string& line : contents.pageLines) appendLine(out, line);
  } else if (contents.uiMode == 4) {
    if (contents.hasBook) {
      for (const std::string& line : contents.bookLines) appendLine(out, line);
    } else {
      appendLine(out, kNoBooksMessage);
    }
  }
  // Tested apart from uiMode, so an open prompt follows either body, or stands alone when the mode
  // is neither 4 nor 5.
  if (contents.promptMode == 1 || contents.promptMode == 2) {
    out += "--\n";
    appendLine(out, contents.promptMode == 1 ? kSaveTitle : kRestoreTitle);
    appendLine(out, kPromptLine1);
    appendLine(out, kPromptLine2);
    appendLine(out, kPromptLine3);
  }
  return out;
}

}  // namespace vexo::sim
