/*
 * Drops the text of <binary> elements from a document's bytes, in place, before the XML parser
 * gets them. filter() follows the markup byte by byte and endOfName() settles what a tag's name
 * leads to; the state is kept between calls, so a tag may be split across pieces. The tags stay,
 * which keeps the elements balanced: <binary id="a">xyz</binary> comes out as <binary
 * id="a"></binary>.
 */
#include "tools/readers/fb2/xml_binary_filter.h"

#include <string_view>

namespace vexo::tools {
namespace {

// Name bytes past this are not stored, which bounds name_ on input without a delimiter.
constexpr std::size_t kLongestName = 64;

bool isSpace(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

// The name without its namespace prefix.
std::string_view localName(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

void XmlBinaryFilter::endOfName(std::uint8_t delimiter) {
  binaryTag_ = localName(name_) == "binary";
  // In <binary/> the slash itself ends the name and must be remembered for the '>' after it.
  slashSeen_ = delimiter == '/';
  quote_ = 0;
  if (delimiter == '>') {
    state_ = binaryTag_ ? State::Binary : State::Text;
  } else {
    state_ = State::StartTag;
  }
}

std::size_t XmlBinaryFilter::filter(std::span<std::uint8_t> bytes) {
  if (!checkedEncoding_ && !bytes.empty()) {
    checkedEncoding_ = true;
    // A byte order mark of UTF-16 or UTF-32, or a zero byte in the first two: not ASCII-based.
    passThrough_ = bytes[0] == 0xFE || bytes[0] == 0xFF || bytes[0] == 0 ||
                   (bytes.size() > 1 && bytes[1] == 0);
  }
  if (passThrough_) return bytes.size();
  std::size_t kept = 0;
  for (const std::uint8_t b : bytes) {
    if (state_ == State::Binary) {
      if (b != '<') continue;
      name_.clear();
      state_ = State::Name;
      bytes[kept++] = b;
      continue;
    }
    // kept never runs ahead of the byte being read, so no unread input is overwritten.
    bytes[kept++] = b;
    switch (state_) {
      case State::Text:
        if (b == '<') {
          name_.clear();
          state_ = State::Name;
        }
        break;
      case State::Name:
        if (name_.empty() && (b == '/' || b == '!' || b == '?')) {
          state_ = State::Other;
        } else if (isSpace(b) || b == '>' || b == '/') {
          endOfName(b);
        } else if (name_.size() < kLongestName) {
          name_ += static_cast<char>(b);
        }
        break;
      case State::StartTag:
        if (quote_ != 0) {
          if (b == quote_) quote_ = 0;
        } else if (b == '"' || b == '\'') {
          quote_ = b;
        } else if (b == '>') {
          // <binary/> has no content; entering Binary here would drop the text that follows it.
          state_ = binaryTag_ && !slashSeen_ ? State::Binary : State::Text;
        } else {
          slashSeen_ = b == '/';
        }
        break;
      case State::Other:
        if (b == '>') state_ = State::Text;
        break;
      case State::Binary:
        break;
    }
  }
  return kept;
}

}  // namespace vexo::tools
