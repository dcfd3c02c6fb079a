// What an ODT document's styles say of its paragraphs and lists: which paragraph styles are
// headings (given an outline level, named "Heading N" or Title, themselves or through their
// parents),
// and which list levels are numbered, from where. Read from styles.xml and from content.xml's
// automatic styles, at most kMaxOfficeStyles of each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tools/readers/office/office_xml.h"

namespace vexo::tools {

inline constexpr std::string_view kOdfTextNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kOdfStyleNamespace =
    "urn:oasis:names:tc:opendocument:xmlns:style:1.0";

struct OdtListLevel {
  bool ordered = false;
  std::int64_t start = 1;
};

class OdtStyles {
 public:
  // Takes the styles of a whole part.
  void read(OfficeXml& xml);

  bool isHeading(const std::string& paragraphStyle) const;
  // `level` counts from 1, the outermost list.
  OdtListLevel levelOf(const std::string& listStyle, int level) const;

 private:
  struct Style {
    std::string parent;
    bool heading = false;
  };
  std::map<std::string, Style> paragraphs_;
  std::map<std::string, std::map<int, OdtListLevel>> lists_;
};

}  // namespace vexo::tools
