#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/russian_prose.h"
#include "tests/text/stream_fixture.h"

namespace vexo {
namespace {

using LzhufDecoder = test::StreamFixture;

void setLengthHeader(std::vector<std::uint8_t>& stream, std::uint32_t length) {
  common::storeLe32(stream.data(), length);
}

TEST_F(LzhufDecoder, LengthZeroIsAtEndAfterTheHeader) {
  // The header's block is the only read; nothing that follows the header is decoded.
  openFile({0, 0, 0, 0, 0xFF, 0x12, 0x34, 0x56});
  restartDecoder();
  EXPECT_TRUE(decodeAtEnd());
  EXPECT_EQ(device.fileReadCalls(), 1u);
  EXPECT_EQ(device.bytesRead(), 8u);
}

TEST_F(LzhufDecoder, MatchRunningPastTheLengthStopsExactlyAtIt) {
  // 'a' as a literal, then 60-byte matches at distance 0; 100 ends in the second match.
  std::vector<std::uint8_t> stream = tools::compressBytes(std::vector<std::uint8_t>(200, 'a'));
  setLengthHeader(stream, 100);
  openFile(stream);
  restartDecoder();
  for (int i = 0; i < 100; ++i) {
    ASSERT_FALSE(decodeAtEnd()) << i;
    ASSERT_EQ(decodeNextByte(), 'a') << i;
  }
  EXPECT_TRUE(decodeAtEnd());
  EXPECT_FALSE(decodeInputExhausted());
  // The rest of the match is never produced, even when asked for.
  EXPECT_EQ(decodeNextByte(), 0);
  EXPECT_TRUE(decodeAtEnd());
}

TEST_F(LzhufDecoder, DecodeBeginAgainGivesTheSameBytes) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(100000, 4);
  openText(text);
  const std::vector<std::uint8_t> first = decodeFromStart();
  decodeFromStart(777);  // stopped somewhere, perhaps within a match
  EXPECT_EQ(decodeFromStart(), first);
  EXPECT_EQ(first, text);
}

TEST_F(LzhufDecoder, RestartResetsTheWindowsInitialSpaces) {
  // A text that fills the whole window with other bytes, then one whose first match reaches
  // back into the initial spaces.
  openText(std::vector<std::uint8_t>(10000, 'z'));
  EXPECT_EQ(decodeFromStart(), std::vector<std::uint8_t>(10000, 'z'));
  std::vector<std::uint8_t> text{'q'};
  text.insert(text.end(), 60, ' ');
  openText(text);
  EXPECT_EQ(decodeFromStart(), text);
}

}  // namespace
}  // namespace vexo
