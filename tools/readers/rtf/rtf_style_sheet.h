// The paragraph styles of an RTF document's style sheet that are headings: named so ("heading 1",
// "Заголовок 2") or given an outline level, as word processors write them. A paragraph of such a
// style begins a chapter.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace vexo::tools {

class RtfStyleSheet {
 public:
  // One style's entry: its number (\sN), what it says of itself, and its name, "...;", in pieces.
  void beginEntry();
  void setNumber(std::int32_t style) { number_ = style; }
  void setOutlineLevel() { outlined_ = true; }
  void nameText(std::string_view utf8);
  void endEntry();

  bool isHeading(std::int32_t style) const { return headings_.contains(style); }

 private:
  // A style sheet longer than a document could use is read no further.
  static constexpr std::size_t kStyleLimit = 4096;
  static constexpr std::size_t kNameLimit = 64;
  std::int32_t number_ = 0;
  bool outlined_ = false;
  bool named_ = false;  // the name's ';' was met
  std::string name_;
  std::set<std::int32_t> headings_;
};

}  // namespace vexo::tools
