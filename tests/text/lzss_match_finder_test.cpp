/*
 * Checks the match finder against an exhaustive search: at every position of a mixed text both
 * must name the same length and distance. The text lies behind kRingStart fill bytes in one flat
 * history, and positions count from its start. The finder gets the text alone, in one append,
 * before the first query.
 */
#include "tools/lzss_match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/lzhuf_format.h"
#include "tools/russian_prose.h"

namespace vexo {
namespace {

// The reference: every source within reach, nearest first, keeping only strictly longer matches.
tools::LzssMatch bruteForceLongest(const std::vector<std::uint8_t>& history, std::int64_t position,
                                   std::int32_t maxLength) {
  tools::LzssMatch best;
  // Starting at kThreshold makes a match count only from kThreshold + 1 bytes; if none is that
  // long, the default LzssMatch is returned.
  std::int32_t bestLength = kThreshold;
  const std::int64_t oldest = std::max<std::int64_t>(position - kRingSize, 0);
  for (std::int64_t source = position - 1; source >= oldest; --source) {
    std::int32_t length = 0;
    // A match may run on into the bytes it is copying: in a run of 'a', the source one byte back
    // matches up to maxLength.
    while (length < maxLength && history[static_cast<std::size_t>(source + length)] ==
                                     history[static_cast<std::size_t>(position + length)]) {
      ++length;
    }
    if (length > bestLength) {
      bestLength = length;
      // The byte just before position has distance 0, the farthest source kRingSize - 1.
      best = {length, static_cast<std::uint32_t>(position - 1 - source)};
    }
  }
  return best;
}

TEST(LzssMatchFinder, FindsTheLongestNearestMatchAtEveryPosition) {
  std::vector<std::uint8_t> text = tools::generateRussianProse(24000, 9);
  std::fill(text.begin() + 9000, text.begin() + 9500, ' ');  // long equal candidates
  std::fill(text.begin() + 16000, text.begin() + 16300, 'a');
  std::vector<std::uint8_t> history(static_cast<std::size_t>(kRingStart) + text.size(), kRingFill);
  std::copy(text.begin(), text.end(), history.begin() + kRingStart);

  tools::LzssMatchFinder finder;
  finder.append(text);
  int mismatches = 0;
  for (auto position = static_cast<std::int64_t>(kRingStart);
       position < static_cast<std::int64_t>(history.size()); ++position) {
    // Near the end the limit shrinks to the bytes left, which also keeps the reference's reads
    // inside history.
    const auto maxLength = static_cast<std::int32_t>(
        std::min<std::int64_t>(kMaxMatch, static_cast<std::int64_t>(history.size()) - position));
    const tools::LzssMatch found = finder.longestMatch(position, maxLength);
    const tools::LzssMatch expected = bruteForceLongest(history, position, maxLength);
    if (found.length != expected.length || found.distance != expected.distance) {
      ADD_FAILURE() << "at " << position << ": found " << found.length << "/" << found.distance
                    << ", longest " << expected.length << "/" << expected.distance;
      if (++mismatches == 5) return;
    }
  }
}

}  // namespace
}  // namespace vexo
