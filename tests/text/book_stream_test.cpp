// The book stream hands the decoder one byte at a time from blocks that the host fills with one
// fileRead each; what the decoder sees must not depend on how many bytes a read delivers.
#include "text/book_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/firmware/fault_plan.h"
#include "tests/support/russian_prose.h"
#include "tests/text/stream_fixture.h"

namespace vexo {
namespace {

class BookStream : public test::StreamFixture {
 protected:
  sim::FaultPlan& faults() { return device.files().faults(); }
};

std::uint64_t blocksOf(std::uint64_t bytes, std::uint64_t blockSize) {
  return (bytes + blockSize - 1) / blockSize;
}

TEST_F(BookStream, ReadsComeInBlocksAndNoByteIsReadTwice) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(30000, 3);
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  openFile(stream);
  EXPECT_TRUE(decodeFromStart() == text);
  EXPECT_FALSE(decodeInputExhausted());
  EXPECT_EQ(device.bytesRead(), stream.size());
  // At the end the look-ahead may ask once more, for bytes the file does not have.
  const std::uint64_t blocks = blocksOf(stream.size(), kStreamBlockSize);
  EXPECT_GE(device.fileReadCalls(), blocks);
  EXPECT_LE(device.fileReadCalls(), blocks + 1);
}

TEST_F(BookStream, RewindForgetsTheBytesReadAhead) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(5000, 4);
  std::vector<std::uint8_t> container(11, 0xEE);
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  container.insert(container.end(), stream.begin(), stream.end());
  openFile(container, 11);
  const std::vector<std::uint8_t> start = decodeFromStart(1000);
  ASSERT_EQ(start.size(), 1000u);
  EXPECT_TRUE(std::equal(start.begin(), start.end(), text.begin()));
  EXPECT_TRUE(decodeFromStart() == text);
  EXPECT_TRUE(decodeFromStart(10) == std::vector<std::uint8_t>(text.begin(), text.begin() + 10));
}

// Reads that deliver less than was asked are not the end of the file: the next byte asks again.
TEST_F(BookStream, ShortReadsGiveTheSameText) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(20000, 5);
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  for (const std::uint32_t maxBytes : {1u, 3u, 100u, 127u}) {
    openFile(stream);
    faults().shortenReads(kBookFileId, maxBytes);
    const std::uint64_t callsBefore = device.fileReadCalls();
    EXPECT_TRUE(decodeFromStart() == text) << maxBytes;
    EXPECT_FALSE(decodeInputExhausted()) << maxBytes;
    const std::uint64_t reads = blocksOf(stream.size(), maxBytes);
    EXPECT_GE(device.fileReadCalls() - callsBefore, reads) << maxBytes;
    EXPECT_LE(device.fileReadCalls() - callsBefore, reads + 1) << maxBytes;
    faults().clear();
  }
}

// Reads that deliver nothing are the end of the file, as one-byte reads of nothing were: the text
// ends there, and a rewind once the reads deliver again gives all of it.
TEST_F(BookStream, ReadsThatDeliverNothingEndTheTextUntilTheNextRewind) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(20000, 6);
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  openFile(stream);
  faults().shortenReads(kBookFileId, 0, {11});
  const std::vector<std::uint8_t> cut = decodeFromStart();
  EXPECT_TRUE(decodeInputExhausted());
  EXPECT_EQ(device.bytesRead(), 10u * kStreamBlockSize);
  ASSERT_LT(cut.size(), text.size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), text.begin()));
  faults().clear();
  EXPECT_TRUE(decodeFromStart() == text);
  EXPECT_FALSE(decodeInputExhausted());
}

}  // namespace
}  // namespace vexo
