/*
 * Gathers paragraph and list styles from a part's XML events into two maps, and answers questions
 * about them afterwards. read() may run on several parts in turn: the maps grow, and a style named
 * again takes the later values. Parents are kept as names and followed only on lookup, so a style
 * may be read before its parent. A list style or level that was not read comes back as an
 * unordered level starting at 1.
 */
#include "tools/readers/office/odt_styles.h"

#include "tools/files/input_limits.h"

namespace vexo::tools {
namespace {

constexpr std::string_view text = kOdfTextNamespace;
constexpr std::string_view style = kOdfStyleNamespace;
// Styles that name each other as parents in a circle would otherwise keep isHeading() looping.
constexpr int kParentChainLimit = 32;
constexpr std::string_view kTitleStyle = "Title";

// "Heading 1" to "Heading 9", as LibreOffice names its heading styles in every language.
bool isHeadingName(std::string_view name) {
  // Nine characters leave room for one digit: "Heading 3" passes, "Heading 10" does not.
  return name.size() == 9 && name.starts_with("Heading ") && name[8] >= '1' && name[8] <= '9';
}

}  // namespace

void OdtStyles::read(OfficeXml& xml) {
  std::optional<std::string> list;  // the list style being read
  while (xml.next()) {
    if (xml.event() == XmlEvent::End && xml.is(text, "list-style")) list.reset();
    if (xml.event() != XmlEvent::Start) continue;
    // The size is tested before the name is looked up, so a full map also ignores new values for a
    // style it holds.
    if (xml.is(style, "style") && xml.attribute(style, "family") == "paragraph" &&
        paragraphs_.size() < kMaxOfficeStyles) {
      const std::string name = xml.attribute(style, "name").value_or("");
      const std::optional<std::int64_t> outline =
          decimalOf(xml.attribute(style, "default-outline-level"));
      Style& entry = paragraphs_[name];
      entry.parent = xml.attribute(style, "parent-style-name").value_or("");
      // LibreOffice's HTML import keeps the heading styles but drops their outline levels.
      entry.heading = (outline && *outline > 0) ||
                      isHeadingName(xml.attribute(style, "display-name").value_or(name));
    } else if (xml.is(text, "list-style") && lists_.size() < kMaxOfficeStyles) {
      // Past the limit `list` stays empty, so the levels inside that list style are passed over
      // too.
      list = xml.attribute(style, "name").value_or("");
      lists_[*list];
    } else if (list && (xml.is(text, "list-level-style-number") ||
                        xml.is(text, "list-level-style-bullet"))) {
      const std::optional<std::int64_t> level = decimalOf(xml.attribute(text, "level"));
      if (!level || *level < 1 || *level > 10) continue;
      OdtListLevel& entry = lists_[*list][static_cast<int>(*level)];
      // A number style with an empty num-format shows no number and counts as unordered; a missing
      // num-format counts as "1".
      entry.ordered = xml.localName() == "list-level-style-number" &&
                      !xml.attribute(style, "num-format").value_or("1").empty();
      entry.start = decimalOf(xml.attribute(text, "start-value")).value_or(1);
    }
  }
}

bool OdtStyles::isHeading(const std::string& paragraphStyle) const {
  std::string name = paragraphStyle;
  for (int hop = 0; hop < kParentChainLimit && !name.empty(); ++hop) {
    // Pandoc names the title's style without defining it.
    if (name == kTitleStyle) return true;
    const auto found = paragraphs_.find(name);
    if (found == paragraphs_.end()) return false;
    if (found->second.heading) return true;
    // An automatic style "P1" whose parent is a heading style fails on the first hop and succeeds
    // on the second.
    name = found->second.parent;
  }
  return false;
}

OdtListLevel OdtStyles::levelOf(const std::string& listStyle, int level) const {
  const auto list = lists_.find(listStyle);
  if (list == lists_.end()) return {};
  const auto found = list->second.find(level);
  return found == list->second.end() ? OdtListLevel{} : found->second;
}

}  // namespace vexo::tools
