// What a book's pages carry besides its text: running heads and feet and page numbers. Lines at
// a page's top or bottom are furniture when they are bare numbers ("12", "- 12 -", "xiv") or when
// a nearby page has the same line in the same place, its numbers aside ("Chapter 2 · 17" and
// "Chapter 2 · 19"). Pages pass through in order and come out a few pages later, when the pages
// after them have been seen, so that only a few pages are held at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tools/readers/pdf/pdf_lines.h"

namespace vexo::tools {

class PageFurniture {
 public:
  // Pages this many before and after a page are asked whether they repeat its edge lines.
  static constexpr std::size_t kNearbyPages = 4;

  // Takes each page with its furniture left out, in order.
  explicit PageFurniture(std::function<void(PdfPage)> take) : take_(std::move(take)) {}

  void add(PdfPage page);
  // Hands out the pages still held.
  void finish();

 private:
  struct EdgeLine {
    std::u32string key;  // its text without its numbers, lowercased, spaces left out
    double top = 0;
  };
  struct EdgeLines {
    std::vector<EdgeLine> top, bottom;
  };
  struct HeldPage {
    PdfPage page;
    std::vector<std::size_t> topLines, bottomLines;  // candidates, by index
  };

  void handOut();
  bool repeated(const EdgeLine& line, bool top) const;

  std::function<void(PdfPage)> take_;
  std::deque<EdgeLines> edges_;  // of the held pages and of up to kNearbyPages before them
  std::size_t edgesBefore_ = 0;  // how many of edges_ come before the held pages
  std::deque<HeldPage> held_;
};

}  // namespace vexo::tools
