// The code page of each font in an RTF document's font table: what its \cpgN says, else what its
// \fcharsetN stands for, else the document's own (\ansicpgN). Word processors writing Russian
// often declare code page 1252 for the document and 204 (Cyrillic) for its fonts; the font's
// wins, since its bytes are shown in it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace vexo::tools {

// The code page a font character set stands for: 204 is 1251, 238 is 1250. nullopt for the
// ANSI and default sets (0, 1), which follow the document, and for sets not known.
std::optional<std::int32_t> codePageOfCharset(std::int32_t charset);

class RtfFontTable {
 public:
  // Begins the entry of font `font`; the next two set what it says.
  void define(std::int32_t font);
  void setCharset(std::int32_t charset);
  void setCodePage(std::int32_t codePage);

  // The code page of `font`'s bytes; the document's when it says none.
  std::int32_t codePageOf(std::int32_t font, std::int32_t documentCodePage) const;

 private:
  // A font table longer than a document could use is read no further.
  static constexpr std::size_t kFontLimit = 4096;
  std::map<std::int32_t, std::int32_t> codePages_;
  std::optional<std::int32_t> defining_;
};

}  // namespace vexo::tools
