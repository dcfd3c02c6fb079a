// Chapter headings in plain text: a paragraph of its own that names a chapter, part or book
// ("Глава 5", "ГЛАВА V", "Часть вторая", "Chapter 3", "Пролог"), or a Roman numeral alone
// ("XII."). A text file has no markup, so these lines are the only chapter starts it marks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/device_text/device_text.h"

namespace vexo::tools {

// Whether a paragraph of device text (code page 1251, without its CR) is a chapter heading.
bool isChapterHeading(std::string_view deviceParagraph);

// Hands a plain text's paragraphs on to the writer, holding each one's start until it shows
// whether the paragraph is a heading: a heading is marked with the writer's beginChapter before
// any of it is written. A paragraph is held while its device text, first-line indent and all,
// could still fit a heading, and for at most kHeldCharacters characters.
class ChapterHeadingMarker {
 public:
  // More characters than this, however few of them show, are no heading.
  static constexpr std::size_t kHeldCharacters = 4096;

  explicit ChapterHeadingMarker(DeviceTextWriter& writer) : writer_(writer) {}

  // As the writer's.
  void text(std::u32string_view characters);
  void endParagraph();
  void endLine();
  void emptyLine();
  // Hands on the last paragraph, judged; the writer is left to finish.
  void finish() { endHeld(); }

 private:
  // False when the held text can no longer be a heading, whatever follows it.
  bool mayBeHeading() const;
  // Hands the held text on, marked when it is a heading; the next paragraph is held again.
  void endHeld();

  DeviceTextWriter& writer_;
  bool holding_ = true;  // the current paragraph may be a heading
  std::u32string held_;
};

}  // namespace vexo::tools
