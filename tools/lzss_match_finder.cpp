#include "tools/lzss_match_finder.h"

#include <algorithm>

#include "text/lzhuf_format.h"

namespace vexo::tools {
namespace {

constexpr std::int64_t kWindowMask = kRingSize - 1;
constexpr std::size_t kChainHeadCount = std::size_t{1} << 16;
// The window is compacted only after this much text has gone by, to keep the moves rare.
constexpr std::int64_t kDiscardThreshold = std::int64_t{1} << 20;

}  // namespace

LzssMatchFinder::LzssMatchFinder()
    : window_(static_cast<std::size_t>(kRingStart), kRingFill),
      chainHead_(kChainHeadCount, -1),
      chainPrevious_(static_cast<std::size_t>(kRingSize), -1) {}

void LzssMatchFinder::append(std::span<const std::uint8_t> text) {
  window_.insert(window_.end(), text.begin(), text.end());
}

LzssMatch LzssMatchFinder::longestMatch(std::int64_t position, std::int32_t maxLength) {
  LzssMatch best;
  if (maxLength <= kThreshold) return best;
  insertBefore(position);
  // A distance reaches at most kRingSize back; positions before 0 are window bytes that the
  // decoder never resets.
  const std::int64_t oldest = std::max<std::int64_t>(position - kRingSize, 0);
  std::int32_t bestLength = kThreshold;
  for (std::int64_t candidate = chainHead_[hashAt(position)]; candidate >= oldest;
       candidate = chainPrevious_[static_cast<std::size_t>(candidate & kWindowMask)]) {
    if (byteAt(candidate + bestLength) != byteAt(position + bestLength)) continue;
    std::int32_t length = 0;
    while (length < maxLength && byteAt(candidate + length) == byteAt(position + length)) ++length;
    if (length > bestLength) {
      bestLength = length;
      best = {length, static_cast<std::uint32_t>(position - 1 - candidate)};
      if (length == maxLength) break;
    }
  }
  return best;
}

void LzssMatchFinder::discardBefore(std::int64_t position) {
  const std::int64_t oldestNeeded = std::min(position - kRingSize, nextInsert_);
  if (oldestNeeded - base_ < kDiscardThreshold) return;
  window_.erase(window_.begin(), window_.begin() + (oldestNeeded - base_));
  base_ = oldestNeeded;
}

// Every position before `position` joins the chains, which link positions of equal hash nearest
// first. A slot of chainPrevious_ is reused a window later, after the search stopped reaching it.
void LzssMatchFinder::insertBefore(std::int64_t position) {
  for (; nextInsert_ < position; ++nextInsert_) {
    const std::uint32_t hash = hashAt(nextInsert_);
    chainPrevious_[static_cast<std::size_t>(nextInsert_ & kWindowMask)] = chainHead_[hash];
    chainHead_[hash] = nextInsert_;
  }
}

std::uint32_t LzssMatchFinder::hashAt(std::int64_t position) const {
  const std::uint32_t key = static_cast<std::uint32_t>(byteAt(position)) << 16 |
                            static_cast<std::uint32_t>(byteAt(position + 1)) << 8 |
                            byteAt(position + 2);
  return (key * 2654435761u) >> 16;
}

}  // namespace vexo::tools
