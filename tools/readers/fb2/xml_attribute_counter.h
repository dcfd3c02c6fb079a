// How far an XML document's bytes may stream to the parser before a start tag gets more
// attributes than a limit. libxml2 checks each attribute of a tag against all the ones before
// it, so a tag of 100 000 attributes costs it half a minute; ending the input before the one
// past the limit refuses such a document at once. The count follows the markup as the parser
// will: comments, CDATA sections, processing instructions, the DOCTYPE with its internal subset
// and quoted values hold no attributes. The document is read in code units of one byte (UTF-8
// and the single-byte code pages), two (UTF-16) or four (UTF-32), told by the byte order mark or
// the first character as XML tells them; only the units of ASCII characters are markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexo::tools {

class XmlAttributeCounter {
 public:
  explicit XmlAttributeCounter(std::size_t limit) : limit_(limit) {}

  // Takes the next bytes of the document; returns how many of them, from the first, may go on
  // to the parser: all of them, unless a tag goes past the limit among them. From then on none.
  std::size_t pass(std::span<const std::uint8_t> bytes);
  bool exceeded() const { return exceeded_; }

 private:
  enum class State {
    Text,
    Open,         // after '<'
    StartTag,     // its name and attributes
    EndTag,       // or any other markup that ends at '>'
    Instruction,  // <? ... ?>
    Bang,         // after "<!"
    BangDash,     // after "<!-"
    Comment,      // <!-- ... -->
    CData,        // <![CDATA[ ... ]]>
    Declaration,  // <!DOCTYPE ...> and the declarations in its internal subset
    Subset,       // between the declarations of the internal subset
  };

  void decideUnits();
  // Adds a byte to the code unit being read; true when the unit completes a tag past the limit.
  bool feed(std::uint8_t byte);
  void take(std::uint32_t character);
  State afterMarkup() const { return inSubset_ ? State::Subset : State::Text; }

  std::size_t limit_;
  bool exceeded_ = false;
  // Code units: their width and order, decided from the first four bytes.
  std::uint8_t head_[4] = {};
  std::size_t headSize_ = 0;
  std::size_t unitWidth_ = 0;  // 0 until decided
  bool bigEndian_ = false;
  std::uint32_t unit_ = 0;
  std::size_t unitBytes_ = 0;
  // The markup.
  State state_ = State::Text;
  bool inSubset_ = false;
  std::uint32_t quote_ = 0;  // the quote of the value being read, or 0
  int run_ = 0;              // dashes before '>' in a comment, brackets in CDATA, '?' in a PI
  std::size_t attributes_ = 0;
};

}  // namespace vexo::tools
