/*
 * Runs a table of texts through the encoder and back through the decoder behind StreamFixture,
 * once with the stream alone in a file and once embedded between other bytes. Besides equality,
 * the cases bound the stream's size and the number of tree rebuilds, so a text that comes back
 * right but was packed badly still fails. Further tests hold the encoder to its contract: the
 * length is announced first, the bytes fed must add up to it, and neither the size of the pieces
 * nor reading from a file may change the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tests/text/stream_fixture.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo {
namespace {

// Each seed names one fixed sequence, so the size limits in the table are checked against the same
// bytes on each run.
std::vector<std::uint8_t> randomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> spacesOfTheInitialWindow() {
  // The first run of spaces can only match the window's initial fill, 61 bytes back.
  std::vector<std::uint8_t> text{'q'};
  // From the first space, 61 bytes back is the start of the 60 fill bytes just before 'q'; a
  // nearer source would run into the 'q' before the run ends.
  text.insert(text.end(), 60, ' ');
  text.push_back('x');
  text.insert(text.end(), 3000, ' ');
  text.push_back('x');
  text.insert(text.end(), 61, ' ');
  text.push_back('y');
  return text;
}

std::vector<std::uint8_t> blockRepeatedAtTheWindowsReach() {
  // The random block barely compresses, so the saving has to come from its copy. The case's limit
  // is 4096 + 409 = 4505 bytes: an encoder that missed matches at the full distance would need
  // about twice 4096.
  std::vector<std::uint8_t> text = randomBytes(4096, 7);
  const std::vector<std::uint8_t> block = text;
  text.insert(text.end(), block.begin(), block.end());  // every match is 4096 bytes back
  return text;
}

struct RoundTripCase {
  const char* name;
  // A function rather than the bytes, so that large texts are made when a test runs and not while
  // the table is initialized; both parameterized tests call it afresh.
  std::function<std::vector<std::uint8_t>()> text;
  std::size_t maxStreamSize;  // shows that the matches the case is about were found
  // A floor that shows the tree was rebuilt during the case; 0 asks for nothing.
  std::uint32_t minRebuilds;
};

// Test names and ctest listings show the case by its name.
void PrintTo(const RoundTripCase& testCase, std::ostream* out) { *out << testCase.name; }

// The limits are worked from the text sizes: 20000 equal bytes must fit in 500, the space runs in
// 120, and the 3 MiB of prose in 3 << 19 bytes, which is half. Random bytes can't shrink, so that
// case instead allows at most 1000 bytes of growth over 300000.
const RoundTripCase kRoundTripCases[] = {
    {"Empty", [] { return std::vector<std::uint8_t>{}; }, 4, 0},
    {"OneByte", [] { return std::vector<std::uint8_t>{'x'}; }, 6, 0},
    {"RunOfOneByte", [] { return std::vector<std::uint8_t>(20000, 'a'); }, 20000 / 40, 0},
    {"SpacesOfTheInitialWindow", spacesOfTheInitialWindow, 3000 / 25, 0},
    {"BlockRepeatedAtTheWindowsReach", blockRepeatedAtTheWindowsReach, 4096 + 4096 / 10, 0},
    {"SeveralTreeRebuilds", [] { return test::generateRussianProse(400000, 2); }, 400000, 4},
    {"RandomBytes", [] { return randomBytes(300000, 1); }, 301000, 8},
    {"RussianProseOfSeveralMiB", [] { return test::generateRussianProse(3 << 20, 1); }, 3 << 19,
     30},
};

class LzhufRoundTrip : public test::StreamFixture,
                       public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(LzhufRoundTrip, DecoderGivesBackTheTextExactly) {
  const std::vector<std::uint8_t> text = GetParam().text();
  std::vector<std::uint8_t> stream;
  tools::LzhufEncoder encoder(static_cast<std::uint32_t>(text.size()),
                              [&stream](std::span<const std::uint8_t> bytes) {
                                stream.insert(stream.end(), bytes.begin(), bytes.end());
                              });
  encoder.feed(text);
  encoder.finish();
  EXPECT_LE(stream.size(), GetParam().maxStreamSize);
  EXPECT_GE(encoder.treeRebuildCount(), GetParam().minRebuilds);

  openFile(stream);
  const std::vector<std::uint8_t> decoded = decodeFromStart();
  EXPECT_TRUE(decoded == text) << "decoded " << decoded.size() << " of " << text.size() << " bytes";
  EXPECT_TRUE(decodeAtEnd());
  // Reaching the end of the text and running out of input are checked apart: the decoder must
  // finish without the second, having read the whole stream.
  EXPECT_FALSE(decodeInputExhausted());
  EXPECT_EQ(device.bytesRead(), stream.size());
}

// The decoder looks at most one byte beyond the stream's data, and the host hands the bytes over
// in whole blocks: the reads stop at the block that holds that byte.
TEST_P(LzhufRoundTrip, StreamInsideAContainerReadsUpToTheBlockOfOneByteBeyondItsData) {
  const std::vector<std::uint8_t> text = GetParam().text();
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  // The 37 bytes in front give the stream a start other than 0, which openFile is told below.
  std::vector<std::uint8_t> container(37, 0xEE);
  container.insert(container.end(), stream.begin(), stream.end());
  container.insert(container.end(), 100, 0xA5);  // the next record
  openFile(container, 37);
  EXPECT_TRUE(decodeFromStart() == text);
  const std::uint64_t blockSize = kStreamBlockSize;
  // Rounds the stream plus one byte up to whole blocks. Were blocks 512 bytes, a stream of 511
  // would allow one read and a stream of 512 two.
  EXPECT_LE(device.fileReadCalls(), (stream.size() + 1 + blockSize - 1) / blockSize);
  // Reads count from the stream's start, so the 37 bytes before it don't enter; the last block may
  // be cut short by the container's end, 100 bytes past the stream.
  EXPECT_EQ(device.bytesRead(),
            std::min<std::uint64_t>(device.fileReadCalls() * blockSize, stream.size() + 100));
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique, so a
// new case's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Texts, LzhufRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LzhufEncoder, OutputDoesNotDependOnHowTheTextIsFed) {
  const std::vector<std::uint8_t> text = test::generateRussianProse(200000, 5);
  std::vector<std::uint8_t> pieced;
  tools::LzhufEncoder encoder(static_cast<std::uint32_t>(text.size()),
                              [&pieced](std::span<const std::uint8_t> bytes) {
                                pieced.insert(pieced.end(), bytes.begin(), bytes.end());
                              });
  std::mt19937 random(3);
  std::size_t fed = 0;
  while (fed < text.size()) {
    // Pieces run from 0 to 199 bytes, so empty feeds can occur too, and the last piece is cut to
    // what remains.
    const std::size_t piece = std::min<std::size_t>(random() % 200, text.size() - fed);
    encoder.feed(std::span(text).subspan(fed, piece));
    fed += piece;
  }
  encoder.finish();
  EXPECT_EQ(pieced, tools::compressBytes(text));
}

// Three bytes are announced and two fed, so finishing is refused; feeding two more would make
// four, which is refused as well.
TEST(LzhufEncoder, RefusesAWrongLength) {
  tools::LzhufEncoder encoder(3, [](std::span<const std::uint8_t>) {});
  const std::uint8_t bytes[] = {1, 2};
  encoder.feed(bytes);
  EXPECT_THROW(encoder.finish(), std::logic_error);
  EXPECT_THROW(encoder.feed(bytes), std::logic_error);
}

TEST(LzhufEncoder, AFileStreamsAsItsBytesWouldAndMayNotChangeOnTheWay) {
  test::TempFolder folder;
  const std::vector<std::uint8_t> text = test::generateRussianProse(3 << 20, 4);
  test::writeBytes(folder / "text", text);
  std::vector<std::uint8_t> stream;
  std::uint64_t lastDone = 0;
  tools::compressFile(
      folder / "text",
      [&stream](std::span<const std::uint8_t> bytes) {
        stream.insert(stream.end(), bytes.begin(), bytes.end());
      },
      [&](std::string_view what, std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(what, "compressing");
        EXPECT_EQ(total, text.size());
        // Strictly rising from 0: no report may repeat a count or come before some bytes are done,
        // and the last one must equal the whole size.
        EXPECT_GT(done, lastDone);
        lastDone = done;
      });
  EXPECT_EQ(stream, tools::compressBytes(text));
  EXPECT_EQ(lastDone, text.size());

  // The stream's header announced the length before the bytes came. The kernel's files tell no
  // size, or a page's, whatever they hold: these grow or shrink while they are read.
  const struct {
    std::filesystem::path file;
    std::string message;
  } cases[] = {
      {"/proc/self/status", "/proc/self/status grew while it was read"},
      {"/sys/kernel/mm/transparent_hugepage/enabled",
       "/sys/kernel/mm/transparent_hugepage/enabled shrank while it was read"},
  };
  for (const auto& c : cases) {
    if (!std::filesystem::exists(c.file)) continue;  // a system without it
    try {
      tools::compressFile(c.file, [](std::span<const std::uint8_t>) {});
      // Reached only if compressFile returned without throwing; an exception of a type other than
      // std::runtime_error also fails the test, as nothing here catches it.
      ADD_FAILURE() << "accepted " << c.file;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace vexo
