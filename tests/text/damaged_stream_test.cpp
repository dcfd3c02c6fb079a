#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/russian_prose.h"
#include "tests/text/stream_fixture.h"
#include "text/page_window.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo {
namespace {

using DamagedStream = test::StreamFixture;

constexpr std::size_t kPaddingBits = 7;

bool isPrefixOf(const std::vector<std::uint8_t>& prefix, const std::vector<std::uint8_t>& text) {
  return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

TEST_F(DamagedStream, HugeLengthOnAShortStreamEndsWhereTheFileEnds) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(5000, 6);
  std::vector<std::uint8_t> stream = tools::compressBytes(text);
  stream[0] = stream[1] = stream[2] = stream[3] = 0xFF;  // 4 GiB - 1
  openFile(stream);

  // A bounded loop: without the end the decoder would go on for four billion bytes.
  const std::vector<std::uint8_t> decoded = decodeFromStart(1 << 20);
  EXPECT_TRUE(decodeAtEnd());
  EXPECT_TRUE(decodeInputExhausted());
  // The text, then at most what the zero bits that pad the last byte decode to.
  ASSERT_GE(decoded.size(), text.size());
  EXPECT_LE(decoded.size(), text.size() + kPaddingBits * static_cast<std::size_t>(kMaxMatch));
  EXPECT_TRUE(isPrefixOf(text, decoded));
  EXPECT_EQ(device.bytesRead(), stream.size());

  // No byte comes after the end.
  EXPECT_EQ(decodeNextByte(), 0);
  EXPECT_TRUE(decodeAtEnd());
}

TEST_F(DamagedStream, HugeLengthEndsTheTextForThePageWindow) {
  std::vector<std::uint8_t> stream = tools::compressBytes(test::bytesOf("short\rtext"));
  stream[3] = 0xFF;
  openFile(stream);
  rewindText();
  // Two lines of text: without the end the scrolls would run through 4 GiB of zero bits.
  skipLines(10000);
  EXPECT_TRUE(textEnded());
  EXPECT_TRUE(scrollOneLine());
}

TEST_F(DamagedStream, CutStreamGivesAPrefixOfItsText) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(20000, 8);
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  for (const std::size_t kept : {std::size_t{4}, std::size_t{5}, std::size_t{6}, stream.size() / 3,
                                 stream.size() / 2 + 1, stream.size() - 2, stream.size() - 1}) {
    openFile(std::vector<std::uint8_t>(stream.begin(),
                                       stream.begin() + static_cast<std::ptrdiff_t>(kept)));
    const std::vector<std::uint8_t> decoded = decodeFromStart(text.size() + 1);
    EXPECT_TRUE(decodeAtEnd()) << kept;
    EXPECT_TRUE(decodeInputExhausted()) << kept;
    EXPECT_LT(decoded.size(), text.size()) << kept;
    EXPECT_TRUE(isPrefixOf(decoded, text)) << kept;
  }
}

TEST_F(DamagedStream, HeaderCutShortIsAnEmptyText) {
  for (const std::vector<std::uint8_t>& file :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x10},
        std::vector<std::uint8_t>{0x10, 0, 0}}) {
    openFile(file);
    EXPECT_TRUE(decodeFromStart(100).empty()) << file.size();
    EXPECT_TRUE(decodeAtEnd()) << file.size();
  }
}

// Streams whose coded bits fill their last byte exactly: the decoder's look-ahead then reaches
// past the end of the file while the last symbols are decoded, and must not end the text.
TEST_F(DamagedStream, WellFormedStreamEndingFlushWithItsFileDecodesFully) {
  const std::vector<std::uint8_t> prose = test::generateRussianProse(3000, 10);
  int flushStreams = 0;
  for (std::size_t length = 1; length <= prose.size() && flushStreams < 12; ++length) {
    const std::span<const std::uint8_t> text = std::span(prose).first(length);
    std::vector<std::uint8_t> stream;
    tools::LzhufEncoder encoder(static_cast<std::uint32_t>(length),
                                [&stream](std::span<const std::uint8_t> bytes) {
                                  stream.insert(stream.end(), bytes.begin(), bytes.end());
                                });
    encoder.feed(text);
    encoder.finish();
    if (encoder.codedBitCount() % 8 != 0) continue;
    ++flushStreams;
    openFile(stream);
    const std::vector<std::uint8_t> decoded = decodeFromStart();
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), text.begin(), text.end())) << length;
    EXPECT_FALSE(decodeInputExhausted()) << length;
  }
  EXPECT_EQ(flushStreams, 12);
}

}  // namespace
}  // namespace vexo
