#include "tools/codec/lzss_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/lzhuf_format.h"

namespace vexo::tools {
namespace {

constexpr std::int64_t kWindowMask = kRingSize - 1;
// A window holds kRingSize positions: tables of four times as many entries keep collisions rare.
constexpr int kHashBits = 14;
// The window is compacted only after this much text has gone by, to keep the moves rare.
constexpr std::int64_t kDiscardThreshold = std::int64_t{1} << 20;

std::uint32_t hashOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - kHashBits); }

std::uint32_t prefixAt(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2];
}
std::uint32_t prefixHashOf(std::uint32_t prefix) { return hashOf(prefix); }
std::uint32_t chainHashOf(std::uint32_t prefix, std::uint8_t fourth) {
  return hashOf(prefix << 8 | fourth);
}

}  // namespace

LzssMatchFinder::LzssMatchFinder()
    : window_(static_cast<std::size_t>(kRingStart), kRingFill),
      chainHead_(std::size_t{1} << kHashBits, -1),
      chainPrevious_(static_cast<std::size_t>(kRingSize), -1),
      prefixHead_(std::size_t{1} << kHashBits, -1),
      prefixPrevious_(static_cast<std::size_t>(kRingSize), -1) {}

void LzssMatchFinder::append(std::span<const std::uint8_t> text) {
  window_.insert(window_.end(), text.begin(), text.end());
}

// The nearest source of the 3-byte prefix comes first (its chain is walked past other prefixes
// of the same hash): no source of a longer match is nearer.
// Then the chain of the 4-byte prefix, nearest first, gives each longer length at its nearest.
// A source that differs at the byte just past the best length so far cannot beat it.
std::span<const LzssMatch> LzssMatchFinder::findMatches(std::int64_t position,
                                                        std::int32_t maxLength) {
  if (maxLength <= kThreshold) return {};
  insertBefore(position);
  // A distance reaches at most kRingSize back; positions before 0 are window bytes that the
  // decoder never resets.
  const std::int64_t oldest = std::max<std::int64_t>(position - kRingSize, 0);
  const std::uint8_t* window = window_.data();
  const std::uint8_t* here = window + (position - base_);
  const std::uint32_t prefix = prefixAt(here);
  const bool fourBytes = position + 3 < end();
  const std::uint32_t chainHash = fourBytes ? chainHashOf(prefix, here[3]) : 0;
  std::int64_t nearest = prefixHead_[prefixHashOf(prefix)];
  for (int steps = 0; nearest >= oldest && prefixAt(window + (nearest - base_)) != prefix;
       ++steps) {
    nearest = steps < kMaxChainSteps
                  ? prefixPrevious_[static_cast<std::size_t>(nearest & kWindowMask)]
                  : -1;
  }
  std::int64_t chain = maxLength >= 4 ? chainHead_[chainHash] : -1;
  std::int64_t source = nearest;
  std::size_t rungs = 0;
  std::int32_t bestLength = kThreshold;
  for (int steps = 0;; ++steps) {
    if (source >= oldest) {
      const std::uint8_t* from = window + (source - base_);
      if (from[bestLength] == here[bestLength]) {
        const std::int32_t length = matchLength(from, here, maxLength);
        if (length > bestLength) {
          bestLength = length;
          ladder_[rungs++] = {length, static_cast<std::uint32_t>(position - 1 - source)};
          if (length == maxLength) break;  // no source can do better
        }
      }
    }
    // The nearest source of the 3-byte prefix is often the chain's first too.
    if (chain >= oldest && chain == nearest) {
      chain = chainPrevious_[static_cast<std::size_t>(chain & kWindowMask)];
    }
    if (chain < oldest || steps == kMaxChainSteps) break;
    source = chain;
    chain = chainPrevious_[static_cast<std::size_t>(chain & kWindowMask)];
  }
  // The position joins the tables at once, when its 4 bytes are in: the next search needs it.
  if (nextInsert_ == position && fourBytes) insert(position, chainHash, prefix);
  return std::span(ladder_).first(rungs);
}

std::int32_t LzssMatchFinder::matchLength(const std::uint8_t* from, const std::uint8_t* here,
                                          std::int32_t maxLength) {
  std::int32_t length = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: the first that differs is the lowest differing byte of the words.
    for (; length + 8 <= maxLength; length += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, from + length, sizeof a);
      std::memcpy(&b, here + length, sizeof b);
      if (a != b) return length + std::countr_zero(a ^ b) / 8;
    }
  }
  while (length < maxLength && from[length] == here[length]) ++length;
  return length;
}

void LzssMatchFinder::discardBefore(std::int64_t position) {
  const std::int64_t oldestNeeded = std::min(position - kRingSize, nextInsert_);
  if (oldestNeeded - base_ < kDiscardThreshold) return;
  window_.erase(window_.begin(), window_.begin() + (oldestNeeded - base_));
  base_ = oldestNeeded;
}

// Every position before `position` joins the tables. The searches ask for at least 3 bytes,
// so the 4 bytes of every position before them are in the window.
void LzssMatchFinder::insertUpTo(std::int64_t position) {
  while (nextInsert_ < position) {
    const std::uint8_t* bytes = &window_[static_cast<std::size_t>(nextInsert_ - base_)];
    const std::uint32_t prefix = prefixAt(bytes);
    insert(nextInsert_, chainHashOf(prefix, bytes[3]), prefix);
  }
}

// The chains link positions of equal hash nearest first. A slot of chainPrevious_ is reused a
// window later, after the search stopped reaching it.
void LzssMatchFinder::insert(std::int64_t position, std::uint32_t chainHash, std::uint32_t prefix) {
  const auto slot = static_cast<std::size_t>(position & kWindowMask);
  chainPrevious_[slot] = chainHead_[chainHash];
  chainHead_[chainHash] = position;
  const std::uint32_t prefixHash = prefixHashOf(prefix);
  prefixPrevious_[slot] = prefixHead_[prefixHash];
  prefixHead_[prefixHash] = position;
  nextInsert_ = position + 1;
}

}  // namespace vexo::tools
