#include "tools/readers/pdf/page_furniture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string_view>

namespace vexo::tools {
namespace {

// A page's head and foot stand within this share of its height from its edges.
constexpr double kEdgeShare = 0.15;
// A running head stands where it stood on the other pages, give or take this many points.
constexpr double kSamePlace = 2;
// Running heads and feet take at most this many lines at each edge.
constexpr std::size_t kEdgeLines = 2;

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

char32_t lowered(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= U'А' && c <= U'Я') return c + 32;
  if (c == U'Ё') return U'ё';
  return c;
}

// The line as pages repeat it: numbers made one sign, case and spaces left aside.
std::u32string keyOf(const std::u32string& text) {
  std::u32string key;
  for (const char32_t c : text) {
    if (isDigit(c)) {
      if (key.empty() || key.back() != U'#') key += U'#';
    } else if (c != U' ') {
      key += lowered(c);
    }
  }
  return key;
}

// Running heads are never set larger than the text; headings that repeat are.
constexpr double kLargerShare = 1.15;

// A page number alone: digits or a lowercase Roman numeral (capitals number chapters), with
// dashes, dots or brackets around.
bool isBareNumber(const std::u32string& text) {
  constexpr std::u32string_view kAround = U" -.()[]–—";
  constexpr std::u32string_view kRoman = U"ivxlc";
  bool digits = false, letters = false;
  for (const char32_t c : text) {
    if (isDigit(c)) {
      digits = true;
    } else if (kRoman.find(c) != std::u32string_view::npos) {
      letters = true;
    } else if (kAround.find(c) == std::u32string_view::npos) {
      return false;
    }
  }
  return digits != letters;
}

}  // namespace

void PageFurniture::add(PdfPage page) {
  std::vector<std::size_t> byHeight(page.lines.size());
  std::iota(byHeight.begin(), byHeight.end(), std::size_t{0});
  std::stable_sort(byHeight.begin(), byHeight.end(), [&page](std::size_t a, std::size_t b) {
    return page.lines[a].top < page.lines[b].top;
  });
  std::map<double, std::size_t> sizes;
  for (const PdfLine& line : page.lines) sizes[line.fontSize] += line.text.size();
  double textSize = 0;
  std::size_t most = 0;
  for (const auto& [size, characters] : sizes) {
    if (characters > most) {
      textSize = size;
      most = characters;
    }
  }
  // Lines set larger than the text are headings: they mark the edge's end.
  const auto larger = [textSize](const PdfLine& line) {
    return line.fontSize > textSize * kLargerShare;
  };
  HeldPage held;
  EdgeLines edge;
  for (std::size_t i = 0; i < byHeight.size() && i < kEdgeLines; ++i) {
    const PdfLine& line = page.lines[byHeight[i]];
    if (line.bottom > page.height * kEdgeShare || larger(line)) break;
    held.topLines.push_back(byHeight[i]);
    edge.top.push_back({keyOf(line.text), line.top});
  }
  for (std::size_t i = 0; i < byHeight.size() && i < kEdgeLines; ++i) {
    const std::size_t index = byHeight[byHeight.size() - 1 - i];
    const PdfLine& line = page.lines[index];
    if (line.top < page.height * (1 - kEdgeShare) || larger(line)) break;
    if (std::find(held.topLines.begin(), held.topLines.end(), index) != held.topLines.end()) break;
    held.bottomLines.push_back(index);
    edge.bottom.push_back({keyOf(line.text), line.top});
  }
  held.page = std::move(page);
  held_.push_back(std::move(held));
  edges_.push_back(std::move(edge));
  if (held_.size() > kNearbyPages) handOut();
}

void PageFurniture::finish() {
  while (!held_.empty()) handOut();
}

bool PageFurniture::repeated(const EdgeLine& line, bool top) const {
  if (line.key.empty()) return false;
  std::size_t seen = 0;
  for (const EdgeLines& edge : edges_) {
    const std::vector<EdgeLine>& lines = top ? edge.top : edge.bottom;
    if (std::any_of(lines.begin(), lines.end(), [&line](const EdgeLine& other) {
          return other.key == line.key && std::abs(other.top - line.top) <= kSamePlace;
        }))
      ++seen;
  }
  return seen >= 2;
}

void PageFurniture::handOut() {
  HeldPage held = std::move(held_.front());
  held_.pop_front();
  const EdgeLines& edge = edges_[edgesBefore_];
  std::vector<bool> furniture(held.page.lines.size(), false);
  for (std::size_t i = 0; i < held.topLines.size(); ++i) {
    const std::size_t line = held.topLines[i];
    furniture[line] = isBareNumber(held.page.lines[line].text) || repeated(edge.top[i], true);
  }
  for (std::size_t i = 0; i < held.bottomLines.size(); ++i) {
    const std::size_t line = held.bottomLines[i];
    furniture[line] = isBareNumber(held.page.lines[line].text) || repeated(edge.bottom[i], false);
  }
  PdfPage page{held.page.width, held.page.height, {}};
  for (std::size_t i = 0; i < held.page.lines.size(); ++i) {
    if (!furniture[i]) page.lines.push_back(std::move(held.page.lines[i]));
  }
  if (edgesBefore_ < kNearbyPages) {
    ++edgesBefore_;
  } else {
    edges_.pop_front();
  }
  take_(std::move(page));
}

}  // namespace vexo::tools
