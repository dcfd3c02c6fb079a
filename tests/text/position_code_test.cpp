#include <gtest/gtest.h>

#include <cstdint>

#include "text/lzhuf_format.h"

namespace vexo {
namespace {

// The upper six bits u of a distance have a prefix code whose length grows with u.
int expectedCodeLength(int upper) {
  if (upper == 0) return 3;
  if (upper <= 3) return 4;
  if (upper <= 11) return 5;
  if (upper <= 23) return 6;
  if (upper <= 47) return 7;
  return 8;
}

TEST(PositionCode, TablesFollowFromTheCodeLengths) {
  // Hand out the codes in increasing order of u, each the next free prefix: u's code of length
  // n then owns the next 2^(8 - n) byte values.
  int byteValue = 0;
  for (int upper = 0; upper < 64; ++upper) {
    const int length = expectedCodeLength(upper);
    const int owned = 1 << (8 - length);
    for (int k = 0; k < owned; ++k, ++byteValue) {
      ASSERT_LT(byteValue, 256);
      EXPECT_EQ(kPositionUpper[static_cast<std::size_t>(byteValue)], upper) << byteValue;
      EXPECT_EQ(kPositionCodeLength[static_cast<std::size_t>(byteValue)], length) << byteValue;
      // The byte begins with u's code.
      EXPECT_EQ(static_cast<std::uint32_t>(byteValue >> (8 - length)),
                positionCodeOf(static_cast<std::uint32_t>(upper)));
    }
  }
  EXPECT_EQ(byteValue, 256);  // the code is complete: every byte value begins with some code
}

TEST(PositionCode, OwnershipOfTheByteValues) {
  struct Owned {
    int first, last, upper;
  };
  const Owned cases[] = {{0x00, 0x1F, 0},  {0x20, 0x2F, 1},  {0x50, 0x57, 4}, {0x90, 0x93, 12},
                         {0xC0, 0xC1, 24}, {0xF0, 0xF0, 48}, {0xFF, 0xFF, 63}};
  for (const Owned& owned : cases) {
    for (int b = owned.first; b <= owned.last; ++b) {
      EXPECT_EQ(kPositionUpper[static_cast<std::size_t>(b)], owned.upper) << b;
    }
  }
  int countOfLength[9] = {};
  int previousLength = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    ++countOfLength[kPositionCodeLength[b]];
    EXPECT_GE(kPositionCodeLength[b], previousLength);  // in increasing order of b
    previousLength = kPositionCodeLength[b];
  }
  EXPECT_EQ(countOfLength[3], 32);
  EXPECT_EQ(countOfLength[4], 48);
  EXPECT_EQ(countOfLength[5], 64);
  EXPECT_EQ(countOfLength[6], 48);
  EXPECT_EQ(countOfLength[7], 48);
  EXPECT_EQ(countOfLength[8], 16);
}

}  // namespace
}  // namespace vexo
