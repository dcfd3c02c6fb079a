/*
 * Gathers paragraph styles and list definitions into maps, then answers questions about single
 * paragraphs from them. The two read methods only record what each element says. The links from a
 * style to its base, and from a list to its definition, are followed when a question is asked, so
 * entries may refer to ones that come later and the parts may be read in either order, but both
 * before the first question. Ids that lead nowhere give plain answers: no heading, no numbering,
 * or an unordered level starting at 1.
 */
#include "tools/readers/office/docx_styles.h"

#include "common/ascii_case.h"
#include "tools/files/input_limits.h"

namespace vexo::tools {
namespace {

constexpr std::string_view w = kWordNamespace;
// Styles based on styles further than this are taken as based on none: real documents chain a
// few, and a loop must end.
constexpr int kBasedOnChainLimit = 32;

std::string valueOf(const OfficeXml& xml) { return xml.attribute(w, "val").value_or(""); }

// Case is ignored. The length of 9 leaves room for one digit only: "Heading 3" passes, "heading
// 10" with its 10 characters does not.
bool isHeadingName(std::string_view name) {
  const std::string lowered = common::asciiLowered(name);
  if (lowered == "title") return true;
  return lowered.size() == 9 && lowered.starts_with("heading ") && lowered[8] >= '1' &&
         lowered[8] <= '9';
}

}  // namespace

void DocxStyles::readStyles(OfficeXml& xml) {
  // Empty outside a paragraph style, which is what makes the loop pass over the children of
  // character and table styles.
  std::optional<std::string> id;  // of the paragraph style being read
  Style style;
  while (xml.next()) {
    if (xml.event() == XmlEvent::End && xml.is(w, "style") && id) {
      // Stored at the end tag, once the children have filled it in. Of two styles with one id the
      // first is kept.
      if (styles_.size() < kMaxOfficeStyles) styles_.emplace(*id, style);
      id.reset();
      continue;
    }
    if (xml.event() != XmlEvent::Start) continue;
    if (xml.is(w, "style")) {
      style = {};
      id.reset();
      if (xml.attribute(w, "type").value_or("paragraph") == "paragraph")
        id = xml.attribute(w, "styleId").value_or("");
    } else if (!id) {
      continue;
    } else if (xml.is(w, "name")) {
      // Name and outline level may come in either order, so each can only turn the flag on, never
      // off.
      style.heading = style.heading || isHeadingName(valueOf(xml));
    } else if (xml.is(w, "basedOn")) {
      style.basedOn = valueOf(xml);
    } else if (xml.is(w, "outlineLvl")) {
      // Level 9 is body text.
      const std::optional<std::int64_t> level = decimalOf(xml.attribute(w, "val"));
      style.heading = style.heading || (level && *level >= 0 && *level < 9);
    } else if (xml.is(w, "numId")) {
      // Either of w:numId and w:ilvl may come first; whichever does makes the numbering and the
      // other adds to it.
      if (!style.numbering) style.numbering.emplace();
      style.numbering->numId = valueOf(xml);
    } else if (xml.is(w, "ilvl")) {
      if (!style.numbering) style.numbering.emplace();
      style.numbering->level = static_cast<int>(decimalOf(xml.attribute(w, "val")).value_or(0));
    }
  }
}

void DocxStyles::readNumbering(OfficeXml& xml) {
  std::optional<std::string> abstractId;
  std::optional<std::string> numId;
  int level = -1;  // of the w:lvl or w:lvlOverride being read, -1 outside one
  while (xml.next()) {
    if (xml.event() == XmlEvent::End) {
      if (xml.is(w, "abstractNum")) abstractId.reset();
      if (xml.is(w, "num")) numId.reset();
      if (xml.is(w, "lvl") || xml.is(w, "lvlOverride")) level = -1;
      continue;
    }
    if (xml.event() != XmlEvent::Start) continue;
    // Both maps share one limit. A definition that finds no room leaves its id unset, and the
    // levels inside it are then passed over.
    const bool room = abstractNums_.size() + nums_.size() < kMaxOfficeStyles;
    if (xml.is(w, "abstractNum") && room) {
      abstractId = xml.attribute(w, "abstractNumId").value_or("");
      abstractNums_[*abstractId];
    } else if (xml.is(w, "num") && room) {
      numId = xml.attribute(w, "numId").value_or("");
      nums_[*numId];
    } else if (xml.is(w, "lvl") || xml.is(w, "lvlOverride")) {
      const std::optional<std::int64_t> ilvl = decimalOf(xml.attribute(w, "ilvl"));
      // A level outside 0 to 9 is not taken over, so an unusable w:lvl leaves level at -1 and its
      // children are ignored.
      if (ilvl && *ilvl >= 0 && *ilvl < 10) level = static_cast<int>(*ilvl);
    } else if (level < 0) {
      if (xml.is(w, "abstractNumId") && numId) nums_[*numId].abstractId = valueOf(xml);
    } else if (abstractId && xml.is(w, "start")) {
      // Needs abstractId, so a w:lvl inside a w:num's override changes nothing here; of the
      // overrides only w:startOverride is kept.
      abstractNums_[*abstractId][level].start = decimalOf(xml.attribute(w, "val")).value_or(1);
    } else if (abstractId && xml.is(w, "numFmt")) {
      const std::string format = valueOf(xml);
      abstractNums_[*abstractId][level].ordered = format != "bullet" && format != "none";
    } else if (numId && xml.is(w, "startOverride")) {
      nums_[*numId].startOverrides[level] = decimalOf(xml.attribute(w, "val")).value_or(1);
    }
  }
}

template <typename Found>
bool DocxStyles::anyInChain(const std::string& styleId, Found&& found) const {
  // Asks found about each style in turn and stops at the first yes. An unknown id ends the search
  // with no. Two styles based on each other are visited by turns until the 32 hops are used up.
  std::string id = styleId;
  for (int hop = 0; hop < kBasedOnChainLimit && !id.empty(); ++hop) {
    const auto style = styles_.find(id);
    if (style == styles_.end()) return false;
    if (found(style->second)) return true;
    id = style->second.basedOn;
  }
  return false;
}

bool DocxStyles::isHeading(const std::string& styleId) const {
  return anyInChain(styleId, [](const Style& style) { return style.heading; });
}

std::optional<DocxNumbering> DocxStyles::numberingOf(const std::string& styleId) const {
  std::optional<DocxNumbering> numbering;
  // Each visited style overwrites the result, and the first with a numbering ends the walk. A
  // numId of "0" counts as one, so a style can shed the numbering of its base.
  anyInChain(styleId, [&numbering](const Style& style) {
    numbering = style.numbering;
    return numbering.has_value();
  });
  return numbering;
}

DocxListLevel DocxStyles::levelOf(const DocxNumbering& numbering) const {
  const auto num = nums_.find(numbering.numId);
  DocxListLevel level;
  level.list = numbering.numId;
  if (num == nums_.end()) return level;
  if (const auto abstract = abstractNums_.find(num->second.abstractId);
      abstract != abstractNums_.end()) {
    if (const auto found = abstract->second.find(numbering.level); found != abstract->second.end())
      level = found->second;
  }
  // Must follow the copy of the stored level, whose own list is empty and would wipe this out. If
  // lists 4 and 5 both name definition 2, both get "2" here and share one count; a start override
  // of list 5 comes back in restart.
  level.list = num->second.abstractId;
  if (const auto start = num->second.startOverrides.find(numbering.level);
      start != num->second.startOverrides.end())
    level.restart = start->second;
  return level;
}

}  // namespace vexo::tools
