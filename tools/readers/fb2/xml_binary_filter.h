// Drops the text of an FB2 book's <binary> elements (images in base64) on its way to the parser.
// libxml2 refuses a text node past 10 MB, and a large cover image is one; the images are skipped
// anyway, and the only limit that would let them through (XML_PARSE_HUGE) also turns off the
// parser's entity amplification check. Base64 text holds no '<', so the element's text ends at
// the first '<' after its start tag. The document must be in an ASCII-compatible encoding (UTF-8
// or a single-byte code page); one in UTF-16 or UTF-32 passes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vexo::tools {

class XmlBinaryFilter {
 public:
  // Removes what the parser is not to see from the next bytes of the document, in place; returns
  // how many bytes are left, from the first.
  std::size_t filter(std::span<std::uint8_t> bytes);

 private:
  enum class State {
    Text,
    Name,      // after '<': the element's name
    StartTag,  // its attributes
    Other,     // an end tag, comment, processing instruction or declaration, up to '>'
    Binary,    // the text of a <binary> element
  };
  void endOfName(std::uint8_t delimiter);

  State state_ = State::Text;
  bool checkedEncoding_ = false;
  bool passThrough_ = false;
  bool binaryTag_ = false;
  bool slashSeen_ = false;
  std::uint8_t quote_ = 0;
  std::string name_;
};

}  // namespace vexo::tools
