// Chapter headings in plain text: a paragraph of its own that names a chapter, part or book
// ("Глава 5", "ГЛАВА V", "Часть вторая", "Chapter 3", "Пролог"), or a Roman numeral alone
// ("XII."). A text file has no markup, so these lines are the only chapter starts it reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::tools {

// Whether a paragraph of device text (code page 1251, without its CR) is a chapter heading.
bool isChapterHeading(std::string_view deviceParagraph);

// Watches device text go by, in pieces, and keeps the offsets where heading paragraphs begin.
class ChapterHeadingFinder {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  // Judges the last paragraph, which no CR ends.
  void finish();
  const std::vector<std::uint64_t>& starts() const { return starts_; }

 private:
  void endParagraph();

  std::uint64_t offset_ = 0;          // bytes seen
  std::uint64_t paragraphStart_ = 0;  // where the current paragraph begins
  std::string paragraph_;             // its start, enough to judge a heading
  bool tooLong_ = false;              // it is longer than any heading
  std::vector<std::uint64_t> starts_;
};

}  // namespace vexo::tools
