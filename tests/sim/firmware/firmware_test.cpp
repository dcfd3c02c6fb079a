/*
 * Calls the host services as an applet does and checks their effect on a simulated device. The
 * services are free functions that take no device; the fixture's Firmware object stands behind
 * them, so it has to exist while they are called. Results are then read from the device's heap,
 * files, display and memory, or from the folder its files live in.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/applet_state.h"
#include "host/services.h"
#include "sim/firmware/firmware.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

VEXO_STATE std::uint8_t testBuffer[64];

class FirmwareTest : public ::testing::Test {
 protected:
  // Built before the device and destroyed after it, since the device keeps its files here.
  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

TEST_F(FirmwareTest, MemCopyHandlesOverlapInBothDirections) {
  for (int i = 0; i < 16; ++i) testBuffer[i] = static_cast<std::uint8_t>(i);
  // Source bytes 2 to 7 are also destination bytes. Copying upwards would overwrite them before
  // they are read and repeat 0, 1 throughout; the 10 at the end shows that nothing past the eighth
  // byte changed.
  void* result = memCopy(testBuffer + 2, testBuffer, 8);  // destination above the source
  EXPECT_EQ(result, testBuffer + 2);
  const std::uint8_t up[] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 10};
  EXPECT_EQ(0, std::memcmp(testBuffer, up, sizeof up));

  for (int i = 0; i < 16; ++i) testBuffer[i] = static_cast<std::uint8_t>(i);
  // The opposite case: copying downwards would overwrite source bytes 3 to 7 before they are read.
  memCopy(testBuffer, testBuffer + 3, 8);  // destination below the source
  const std::uint8_t down[] = {3, 4, 5, 6, 7, 8, 9, 10, 8, 9};
  EXPECT_EQ(0, std::memcmp(testBuffer, down, sizeof down));
}

TEST_F(FirmwareTest, MemAllocGivesDistinctBlocksAndMemSetClears) {
  auto* a = static_cast<std::uint8_t*>(memAlloc(112));
  auto* b = static_cast<std::uint8_t*>(memAlloc(664));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The second block has to begin after all 112 bytes of the first, so clearing it cannot touch
  // the other.
  EXPECT_GE(b, a + 112);
  memSet(b, 0, 664);
  for (int i = 0; i < 664; ++i) ASSERT_EQ(b[i], 0);
  EXPECT_EQ(device.heap().liveBlocks().size(), 2u);
  memFree(b);
  EXPECT_EQ(device.heap().liveBlocks().size(), 1u);
}

TEST_F(FirmwareTest, MissingFileHasSizeZeroAndReadsNothing) {
  EXPECT_EQ(fileSize(0x1209), 0u);
  const HostWord handle = fileOpen(0x1209, kFileModeRead);
  // A marker that shows the failed read left the buffer alone.
  testBuffer[0] = 0xAA;
  EXPECT_EQ(fileRead(handle, 4, testBuffer), 0);
  EXPECT_EQ(testBuffer[0], 0xAA);
  fileClose(handle);
  EXPECT_FALSE(std::filesystem::exists(folder / "1209.vbd"));
  EXPECT_EQ(device.files().openHandleCount(), 0u);
}

TEST_F(FirmwareTest, UpdateModeCreatesKeepsBytesAndExtends) {
  // The file's name is its id in four lowercase hex digits.
  test::writeBytes(folder / "121d.vbd", {1, 2, 3, 4, 5});
  HostWord handle = fileOpen(0x121D, kFileModeUpdate);
  fileSeek(handle, 1, kSeekFromStart);
  testBuffer[0] = 9;
  fileWrite(handle, 1, testBuffer);
  // The first of the two bytes replaces the old 5 and the second extends the file from five bytes
  // to six.
  fileSeek(handle, 4, kSeekFromStart);
  testBuffer[0] = 7;
  testBuffer[1] = 8;
  fileWrite(handle, 2, testBuffer);
  fileClose(handle);
  EXPECT_EQ(test::readBytes(folder / "121d.vbd"), (std::vector<std::uint8_t>{1, 9, 3, 4, 7, 8}));

  handle = fileOpen(0x1300, kFileModeUpdate);  // the application data file, created
  fileWrite(handle, 2, testBuffer);
  fileClose(handle);
  // This id has a name of its own instead of one made from its digits.
  EXPECT_EQ(test::readBytes(folder / "state.rms"), (std::vector<std::uint8_t>{7, 8}));
  EXPECT_EQ(fileSize(0x1300), 2u);
}

TEST_F(FirmwareTest, ReadsReportTheBytesDelivered) {
  test::writeBytes(folder / "120a.vbd", {1, 2, 3});
  const HostWord handle = fileOpen(0x120A, kFileModeRead);
  EXPECT_EQ(fileRead(handle, 2, testBuffer), 2);
  // Only one of the eight bytes asked for is left, and it goes to the start of the buffer.
  EXPECT_EQ(fileRead(handle, 8, testBuffer), 1);
  EXPECT_EQ(testBuffer[0], 3);
  EXPECT_EQ(fileRead(handle, 8, testBuffer), 0);
  fileClose(handle);
  // Counts the bytes delivered, 2 + 1 + 0, not the 18 asked for.
  EXPECT_EQ(device.bytesRead(), 3u);
}

TEST_F(FirmwareTest, LinesAndPixelsClipToTheDisplay) {
  const HostWord ctx = device.graphicsContext();
  // These four points lie one step outside each edge and must change nothing.
  setPixel(ctx, -1, 5, Colour::Black);
  setPixel(ctx, 96, 5, Colour::Black);
  setPixel(ctx, 5, 92, Colour::Black);
  setPixel(ctx, 5, -1, Colour::Black);
  drawLine(ctx, -100000, 91, 100000, 91, Colour::DarkGrey);  // bottom row, clipped both ways
  drawLine(ctx, 95, -5, 95, 3, Colour::LightGrey);
  drawLine(ctx, 10, 20, 10, 20, Colour::Black);  // a single point: both ends set
  int changed = 0;
  for (int y = 0; y < sim::kDisplayHeight; ++y) {
    for (int x = 0; x < sim::kDisplayWidth; ++x)
      changed += device.display().at(x, y) != Colour::White;
  }
  // The bottom row gives 96 pixels, the right column rows 0 to 3, and the point one; none of them
  // overlap.
  EXPECT_EQ(changed, 96 + 4 + 1);
  EXPECT_EQ(device.display().at(0, 91), Colour::DarkGrey);
  EXPECT_EQ(device.display().at(95, 0), Colour::LightGrey);
  EXPECT_EQ(device.display().at(95, 3), Colour::LightGrey);
  EXPECT_EQ(device.display().at(10, 20), Colour::Black);
}

TEST_F(FirmwareTest, ViewConstructPutsTheHostTableAtOffsetSixteen) {
  auto* object = static_cast<std::uint8_t*>(memAlloc(112));
  const HostWord objectWord = addressOf(object);
  viewConstruct(objectWord, 0, currentParent());
  const HostWord table = device.memory().read32(objectWord + 16);
  EXPECT_EQ(table, device.hostViewTable());
  for (int slot = 0; slot < sim::kHostViewSlots; ++slot) {
    // Entries are 8 bytes each and start 8 bytes into the table. The second word of each is
    // checked, so slot 0 is read at offset 12 and slot 1 at 20.
    EXPECT_TRUE(
        device.ownsCode(device.memory().read32(table + 8 + 8 * static_cast<HostWord>(slot) + 4)));
  }
}

}  // namespace
}  // namespace vexo
