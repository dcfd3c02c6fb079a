// What a DOCX document's styles.xml and numbering.xml say of its paragraphs: which styles are
// headings (named "heading N" or "Title", or given an outline level, themselves or through the
// styles they are based on), which number their paragraphs as list items, and how each list
// level is numbered. Both are read in one streaming pass each, and keep at most
// kMaxOfficeStyles entries, so that a huge file cannot take the memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tools/readers/office/office_xml.h"

namespace vexo::tools {

// WordprocessingML's namespace, in the transitional schema every common tool writes.
inline constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A paragraph's place in a list: w:numPr.
struct DocxNumbering {
  std::string numId;  // "0" takes a style's numbering away
  int level = 0;      // w:ilvl, 0 the outermost
};

struct DocxListLevel {
  // The list definition (w:abstractNum) whose numbering the paragraph continues: lists of one
  // definition count on from each other.
  std::string list;
  bool ordered = false;  // numbered, not bulleted
  std::int64_t start = 1;
  std::optional<std::int64_t> restart;  // the w:num's own start, where it begins anew
};

class DocxStyles {
 public:
  void readStyles(OfficeXml& xml);
  void readNumbering(OfficeXml& xml);

  // Whether paragraphs of this style (its w:styleId) are headings.
  bool isHeading(const std::string& styleId) const;
  // The numbering paragraphs of this style have, if they have none of their own.
  std::optional<DocxNumbering> numberingOf(const std::string& styleId) const;
  // How this level of this list is numbered.
  DocxListLevel levelOf(const DocxNumbering& numbering) const;

 private:
  struct Style {
    std::string basedOn;
    bool heading = false;  // by its name or outline level
    std::optional<DocxNumbering> numbering;
  };
  struct Num {
    std::string abstractId;
    std::map<int, std::int64_t> startOverrides;
  };
  // The style and those it is based on, nearest first, up to a bounded chain.
  template <typename Found>
  bool anyInChain(const std::string& styleId, Found&& found) const;

  std::map<std::string, Style> styles_;
  std::map<std::string, std::map<int, DocxListLevel>> abstractNums_;
  std::map<std::string, Num> nums_;
};

}  // namespace vexo::tools
