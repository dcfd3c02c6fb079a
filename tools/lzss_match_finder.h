// The LZSS window of the encoder and its match finder: the text seen so far, after the spaces
// the decoder's window starts with, and hash chains over its 3-byte prefixes. The search walks
// the whole chain within the window, so it finds the longest match there is.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vexo::tools {

struct LzssMatch {
  std::int32_t length = 0;     // 0 when no match of at least 3 bytes exists
  std::uint32_t distance = 0;  // the decoder's distance: the source is position - 1 - distance
};

class LzssMatchFinder {
 public:
  // Positions count from the first of the decoder's initial spaces; text byte i stands at
  // kRingStart + i.
  LzssMatchFinder();

  void append(std::span<const std::uint8_t> text);
  std::int64_t end() const { return base_ + static_cast<std::int64_t>(window_.size()); }
  std::uint8_t byteAt(std::int64_t position) const {
    return window_[static_cast<std::size_t>(position - base_)];
  }

  // The longest match for the bytes at `position`, at most maxLength long and within the
  // window's reach; among equally long ones the nearest. Positions are searched in increasing
  // order.
  LzssMatch longestMatch(std::int64_t position, std::int32_t maxLength);

  // Lets go of text that no later search can reach.
  void discardBefore(std::int64_t position);

 private:
  void insertBefore(std::int64_t position);
  std::uint32_t hashAt(std::int64_t position) const;

  std::vector<std::uint8_t> window_;
  std::int64_t base_ = 0;
  std::int64_t nextInsert_ = 0;
  std::vector<std::int64_t> chainHead_;
  std::vector<std::int64_t> chainPrevious_;
};

}  // namespace vexo::tools
