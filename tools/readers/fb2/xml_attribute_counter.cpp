/*
 * Scans a document's raw bytes with a state machine and tells how many may go on before a start
 * tag passes the attribute limit. pass() gathers the first four bytes so that decideUnits() can
 * set the width of a code unit, then replays them; feed() joins bytes into units and take() moves
 * the state on by one unit. The state lives in the object, so pieces may be cut anywhere, even
 * within a unit, but must come in document order.
 */
#include "tools/readers/fb2/xml_attribute_counter.h"

#include <initializer_list>

namespace vexo::tools {
namespace {

// `head` must hold at least as many bytes as the list, as no length is checked.
bool startsWith(const std::uint8_t* head, std::initializer_list<std::uint8_t> bytes) {
  std::size_t i = 0;
  for (const std::uint8_t byte : bytes) {
    if (head[i++] != byte) return false;
  }
  return true;
}

// Letters, '_', ':' and every character past ASCII may begin an element's name.
bool beginsName(std::uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

}  // namespace

// From the first four bytes, as XML tells the encoding of a document.
void XmlAttributeCounter::decideUnits() {
  const std::uint8_t* h = head_;
  // The UTF-32 patterns come before the UTF-16 ones: FF FE 00 00 also begins with FF FE and would
  // be taken for UTF-16.
  if (startsWith(h, {0, 0, 0xFE, 0xFF}) || startsWith(h, {0, 0, 0, '<'})) {
    unitWidth_ = 4;
    bigEndian_ = true;
  } else if (startsWith(h, {0xFF, 0xFE, 0, 0}) || startsWith(h, {'<', 0, 0, 0})) {
    unitWidth_ = 4;
  } else if (startsWith(h, {0xFE, 0xFF}) || startsWith(h, {0, '<', 0, '?'})) {
    unitWidth_ = 2;
    bigEndian_ = true;
  } else if (startsWith(h, {0xFF, 0xFE}) || startsWith(h, {'<', 0, '?', 0})) {
    unitWidth_ = 2;
  } else {
    unitWidth_ = 1;
  }
}

void XmlAttributeCounter::take(std::uint32_t c) {
  switch (state_) {
    case State::Text:
      if (c == '<') state_ = State::Open;
      break;
    case State::Open:
      if (c == '!') {
        state_ = State::Bang;
      } else if (c == '?') {
        state_ = State::Instruction;
        run_ = 0;
      } else if (!inSubset_ && beginsName(c)) {
        state_ = State::StartTag;
        attributes_ = 0;
        quote_ = 0;
      } else {
        state_ = inSubset_ ? State::Declaration : State::EndTag;
      }
      break;
    case State::StartTag:
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '=') {
        // Each '=' outside quotes stands for one attribute: with a limit of 2, <a x="=" y="" z="">
        // is stopped at the '=' after z.
        if (++attributes_ > limit_) exceeded_ = true;
      } else if (c == '>') {
        state_ = State::Text;
      }
      break;
    case State::EndTag:
      if (c == '>') state_ = State::Text;
      break;
    case State::Instruction:
      // run_ starts at 0, so the '?' that opens an instruction cannot also close it: "<?>" is
      // still open.
      if (c == '>' && run_ > 0) state_ = afterMarkup();
      run_ = c == '?' ? 1 : 0;
      break;
    case State::Bang:
      if (c == '-') {
        state_ = State::BangDash;
      } else if (c == '[' && !inSubset_) {
        state_ = State::CData;
        run_ = 0;
      } else {
        state_ = State::Declaration;
        quote_ = 0;
      }
      break;
    case State::BangDash:
      state_ = c == '-' ? State::Comment : State::Declaration;
      run_ = 0;
      quote_ = 0;
      break;
    case State::Comment:
      // The dashes of "<!--" are not counted, so "<!-->" stays open, while "--->" closes.
      if (c == '>' && run_ >= 2) state_ = afterMarkup();
      run_ = c == '-' ? run_ + 1 : 0;
      break;
    case State::CData:
      if (c == '>' && run_ >= 2) state_ = State::Text;
      run_ = c == ']' ? run_ + 1 : 0;
      break;
    case State::Declaration:
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '[' && !inSubset_) {
        inSubset_ = true;
        state_ = State::Subset;
      } else if (c == '>') {
        state_ = afterMarkup();
      }
      break;
    case State::Subset:
      if (c == '<') {
        state_ = State::Open;
      } else if (c == ']') {
        // Back to the DOCTYPE's own declaration, which still waits for its '>'; with inSubset_
        // cleared, afterMarkup() then leads to Text.
        inSubset_ = false;
        state_ = State::Declaration;
        quote_ = 0;
      }
      break;
  }
}

bool XmlAttributeCounter::feed(std::uint8_t byte) {
  // Little-endian bytes are placed from the bottom up: '<' as 3C 00 gives 0x3C, just as 00 3C does
  // in big-endian order.
  unit_ = bigEndian_ ? (unit_ << 8) | byte : unit_ | std::uint32_t{byte} << (8 * unitBytes_);
  if (++unitBytes_ < unitWidth_) return false;
  take(unit_);
  unit_ = 0;
  unitBytes_ = 0;
  return exceeded_;
}

std::size_t XmlAttributeCounter::pass(std::span<const std::uint8_t> bytes) {
  if (exceeded_) return 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (unitWidth_ == 0) {
      // No tag can go past the limit within the first four bytes.
      head_[headSize_++] = bytes[i];
      if (headSize_ < 4) continue;
      decideUnits();
      for (const std::uint8_t byte : head_) feed(byte);
      continue;
    }
    // The unit past the limit stays back; its first bytes may have gone in an earlier piece.
    if (feed(bytes[i])) return i + 1 >= unitWidth_ ? i + 1 - unitWidth_ : 0;
  }
  return bytes.size();
}

}  // namespace vexo::tools
