#include "tools/codec/lzss_match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "tests/support/russian_prose.h"
#include "text/lzhuf_format.h"

namespace vexo {
namespace {

// The window as the decoder starts it, then the text.
std::vector<std::uint8_t> historyOf(const std::vector<std::uint8_t>& text) {
  std::vector<std::uint8_t> history(static_cast<std::size_t>(kRingStart) + text.size(), kRingFill);
  std::copy(text.begin(), text.end(), history.begin() + kRingStart);
  return history;
}

std::int32_t maxLengthAt(const std::vector<std::uint8_t>& history, std::int64_t position) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(kMaxMatch, static_cast<std::int64_t>(history.size()) - position));
}

std::int32_t lengthFrom(const std::vector<std::uint8_t>& history, std::int64_t source,
                        std::int64_t position, std::int32_t maxLength) {
  std::int32_t length = 0;
  while (length < maxLength && history[static_cast<std::size_t>(source + length)] ==
                                   history[static_cast<std::size_t>(position + length)]) {
    ++length;
  }
  return length;
}

// The reference: every source within reach, nearest first, each strictly longer match a rung.
std::vector<tools::LzssMatch> bruteForceLadder(const std::vector<std::uint8_t>& history,
                                               std::int64_t position, std::int32_t maxLength) {
  std::vector<tools::LzssMatch> ladder;
  std::int32_t bestLength = kThreshold;
  const std::int64_t oldest = std::max<std::int64_t>(position - kRingSize, 0);
  for (std::int64_t source = position - 1; source >= oldest; --source) {
    const std::int32_t length = lengthFrom(history, source, position, maxLength);
    if (length > bestLength) {
      bestLength = length;
      ladder.push_back({length, static_cast<std::uint32_t>(position - 1 - source)});
    }
  }
  return ladder;
}

// In prose every chain is short, so the finder sees every source: its ladder is exact, each
// rung the nearest source of its length, up to the longest match there is.
TEST(LzssMatchFinder, FindsTheNearestMatchOfEveryLengthInProse) {
  std::vector<std::uint8_t> text = test::generateRussianProse(24000, 9);
  std::fill(text.begin() + 9000, text.begin() + 9500, ' ');  // long equal candidates
  std::fill(text.begin() + 16000, text.begin() + 16300, 'a');
  const std::vector<std::uint8_t> history = historyOf(text);

  tools::LzssMatchFinder finder;
  finder.append(text);
  int mismatches = 0;
  for (auto position = static_cast<std::int64_t>(kRingStart);
       position < static_cast<std::int64_t>(history.size()); ++position) {
    const std::int32_t maxLength = maxLengthAt(history, position);
    const std::span<const tools::LzssMatch> found = finder.findMatches(position, maxLength);
    const std::vector<tools::LzssMatch> expected = bruteForceLadder(history, position, maxLength);
    const bool same = std::equal(found.begin(), found.end(), expected.begin(), expected.end(),
                                 [](const tools::LzssMatch& a, const tools::LzssMatch& b) {
                                   return a.length == b.length && a.distance == b.distance;
                                 });
    if (!same) {
      ADD_FAILURE() << "at " << position << ": found " << found.size() << " rungs, up to "
                    << (found.empty() ? 0 : found.back().length) << "; expected " << expected.size()
                    << ", up to " << (expected.empty() ? 0 : expected.back().length);
      if (++mismatches == 5) return;
    }
  }
}

// Random a and b: every 4-byte prefix recurs hundreds of times in a window, more than the
// finder walks. What it reports is still true: real matches within reach, rising rung by rung,
// each the nearest of its length, and none longer than the longest there is.
TEST(LzssMatchFinder, ReportsOnlyRealMatchesWhereChainsAreLong) {
  std::mt19937 random(4);
  std::vector<std::uint8_t> text(30000);
  for (std::uint8_t& byte : text) byte = (random() & 1) != 0 ? 'a' : 'b';
  const std::vector<std::uint8_t> history = historyOf(text);

  tools::LzssMatchFinder finder;
  finder.append(text);
  std::int64_t shorter = 0;  // positions where the walk stopped short of the longest match
  for (auto position = static_cast<std::int64_t>(kRingStart);
       position < static_cast<std::int64_t>(history.size()); ++position) {
    const std::int32_t maxLength = maxLengthAt(history, position);
    const std::span<const tools::LzssMatch> found = finder.findMatches(position, maxLength);
    const std::vector<tools::LzssMatch> expected = bruteForceLadder(history, position, maxLength);
    std::int32_t previous = kThreshold;
    for (const tools::LzssMatch& rung : found) {
      ASSERT_GT(rung.length, previous) << position;
      ASSERT_LT(rung.distance, static_cast<std::uint32_t>(kRingSize)) << position;
      const std::int64_t source = position - 1 - static_cast<std::int64_t>(rung.distance);
      ASSERT_EQ(lengthFrom(history, source, position, maxLength), rung.length) << position;
      // The nearest source of at least this length is the brute force's rung that reaches it.
      const auto reaching =
          std::find_if(expected.begin(), expected.end(),
                       [&](const tools::LzssMatch& e) { return e.length >= rung.length; });
      ASSERT_NE(reaching, expected.end()) << position;
      ASSERT_EQ(reaching->distance, rung.distance) << position;
      previous = rung.length;
    }
    ASSERT_EQ(found.empty(), expected.empty()) << position;
    if (!found.empty() && found.back().length < expected.back().length) ++shorter;
  }
  EXPECT_GT(shorter, 0);  // the cap bites here, as it is meant to
}

}  // namespace
}  // namespace vexo
