// The LZSS window of the encoder and its match finder: the text seen so far, after the spaces
// the decoder's window starts with, and hash chains over its 4-byte prefixes and over its 3-byte
// ones, nearest first. The 3-byte chain only gives the nearest match of 3 bytes; longer ones come
// from the 4-byte chain, which is far shorter. A search walks at most kMaxChainSteps sources of
// a chain, so that text in which every prefix recurs all the time (random a and b) costs little
// more than prose, where chains are short and the walk finds every match.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "text/lzhuf_format.h"

namespace vexo::tools {

struct LzssMatch {
  std::int32_t length = 0;     // at least 3
  std::uint32_t distance = 0;  // the decoder's distance: the source is position - 1 - distance
};

class LzssMatchFinder {
 public:
  static constexpr int kMaxChainSteps = 128;

  // Positions count from the first of the decoder's initial spaces; text byte i stands at
  // kRingStart + i.
  LzssMatchFinder();

  void append(std::span<const std::uint8_t> text);
  std::int64_t end() const { return base_ + static_cast<std::int64_t>(window_.size()); }
  std::uint8_t byteAt(std::int64_t position) const {
    return window_[static_cast<std::size_t>(position - base_)];
  }

  // The matches for the bytes at `position`, at most maxLength long and within the window's
  // reach, as a ladder of rungs of increasing length: each rung's distance is the nearest there
  // is for its length and for every length down to the rung below. Empty when no match of at
  // least 3 bytes was found; valid until the next search. Positions are searched in increasing
  // order.
  std::span<const LzssMatch> findMatches(std::int64_t position, std::int32_t maxLength);

  // Lets go of text that no later search can reach.
  void discardBefore(std::int64_t position);

 private:
  void insertBefore(std::int64_t position) {
    if (nextInsert_ < position) insertUpTo(position);
  }
  void insertUpTo(std::int64_t position);
  // `prefix`: the position's first 3 bytes.
  void insert(std::int64_t position, std::uint32_t chainHash, std::uint32_t prefix);
  // How many bytes at `from` equal those at `here`, up to maxLength.
  static std::int32_t matchLength(const std::uint8_t* from, const std::uint8_t* here,
                                  std::int32_t maxLength);

  std::vector<std::uint8_t> window_;
  std::int64_t base_ = 0;
  std::int64_t nextInsert_ = 0;
  // Chain heads by hash, and each position's next older one of equal hash by position within
  // the window: of the 4-byte prefixes, then of the 3-byte ones.
  std::vector<std::int64_t> chainHead_;
  std::vector<std::int64_t> chainPrevious_;
  std::vector<std::int64_t> prefixHead_;
  std::vector<std::int64_t> prefixPrevious_;
  // Lengths rise by at least one a rung, from kThreshold + 1 to kMaxMatch.
  std::array<LzssMatch, kMaxMatch - kThreshold> ladder_{};
};

}  // namespace vexo::tools
