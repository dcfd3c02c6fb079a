// The device image as built: its loader header, its entry, and the launch state it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "app/applet_seam.h"
#include "common/little_endian.h"
#include "device/loader_header.h"
#include "sim/cpus/device_image.h"
#include "storage/library_scan.h"
#include "tests/arm_image/image_library.h"
#include "tests/arm_image/image_runs.h"
#include "text/page_window.h"

namespace vexo {
namespace {

// Holds the image as read from its file, before anything has run. A skip or a failed assertion in
// SetUp keeps the test body from running, so the tests can use image.symbols without checking it
// again.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::deviceImageBuilt()) GTEST_SKIP() << "no device image at " << test::deviceImagePath();
    image = sim::readDeviceImage(test::deviceImagePath());
    ASSERT_TRUE(image.symbols.has_value()) << "the build writes vexobook.syms beside the image";
  }

  sim::ImageSymbol symbol(const char* name) const {
    const auto found = image.symbols->find(name);
    // It throws because the ASSERT macros work only in functions that return void; GoogleTest
    // reports the exception as a failure of the test.
    if (!found) throw std::runtime_error(std::string("no symbol ") + name);
    return *found;
  }
  // The image's seam record as the applet fills it in at launch.
  AppletSeam launchedSeam() const {
    test::TempFolder library;
    auto cpu = std::make_unique<sim::ArmCpu>(test::deviceImagePath());
    // The reference is taken before the pointer moves into the device. The device then owns the
    // cpu, so the reference holds for as long as the device lives.
    const sim::ArmCpu& arm = *cpu;
    sim::Firmware device(library.path(), std::move(cpu));
    device.launch();
    AppletSeam seam{};
    const std::uint8_t* record = device.memory().span(arm.seamAddress(), sizeof seam);
    if (!record) throw std::runtime_error("the seam record lies outside the image");
    // Copied out, since the device and its memory are gone when this function returns.
    std::memcpy(&seam, record, sizeof seam);
    return seam;
  }

  sim::DeviceImage image;
};

TEST_F(ImageTest, BeginsWithTheLoaderHeaderAndTheEntry) {
  const std::uint8_t header[] = {0x00, 0x00, 0x01, 0x20, 'V', 'e', 'x', 'o', 'B',  'o',  'o', 'k',
                                 ' ',  '0',  '.',  '6',  0,   0,   0,   0,   0x24, 0xE8, 0,   0};
  ASSERT_GE(image.bytes.size(), sizeof header);
  EXPECT_TRUE(std::equal(std::begin(header), std::end(header), image.bytes.begin()));
  EXPECT_EQ(symbol("vexobookEntry").address, image.loadAddress + kLoaderHeaderSize);
  // The low bit marks Thumb code in a branch address and is no part of the location, so the entry
  // is one more than the symbol's address.
  EXPECT_EQ(image.entry, image.loadAddress + kLoaderHeaderSize + 1) << "a Thumb address";
  EXPECT_EQ(image.codeStart, image.loadAddress + kLoaderHeaderSize);
  EXPECT_EQ(image.loadAddress % 0x1000, 0u);
}

TEST_F(ImageTest, CarriesAllItsRamSoAFreshLoadIsAFreshStart) {
  const HostWord ramEnd = symbol("__vexobook_ram_end").address;
  const HostWord stateStart = symbol("__vexobook_state_start").address;
  const HostWord stateEnd = symbol("__vexobook_state_end").address;
  // The file reaches to the end of RAM, so variables that start as zero are stored in it too, and
  // loading the bytes sets them without a separate clearing step.
  EXPECT_EQ(image.loadAddress + image.bytes.size(), ramEnd);
  EXPECT_LE(image.codeEnd, stateStart);
  EXPECT_LT(stateStart, stateEnd);

  // What the simulator reads of the applet, where the applet's seam says it lies.
  const AppletSeam seam = launchedSeam();
  struct LaunchValue {
    const char* name;
    HostWord address;
    std::uint32_t size;
    std::int64_t value;  // of every byte, or of the word for 4-byte objects
  };
  // The book index is the one value that starts at 1; the others start as zero.
  const LaunchValue values[] = {
      {"uiMode", seam.uiMode, 4, 0},
      {"promptMode", seam.promptMode, 4, 0},
      {"currentBookIndex", seam.currentBookIndex, 4, 1},
      {"pageLines", seam.pageLines, kPageLines * kLineSlotSize, 0},
      {"currentBook", seam.currentBook, sizeof(CurrentBook), 0},
  };
  for (const LaunchValue& expected : values) {
    SCOPED_TRACE(expected.name);
    EXPECT_GE(expected.address, stateStart);
    EXPECT_LE(expected.address + expected.size, stateEnd);
    // Asks for an object that begins exactly here. With the size check below, an address that
    // points into the middle of a variable or at a neighbour fails.
    const auto object = image.symbols->objectAt(expected.address);
    ASSERT_TRUE(object.has_value()) << "the seam names no object's start";
    EXPECT_EQ(object->size, expected.size);
    // The file is laid out as it is loaded, so the offset in it is the address less the load
    // address.
    const std::uint8_t* bytes = image.bytes.data() + (expected.address - image.loadAddress);
    if (expected.size == 4) {
      const auto word = static_cast<std::int32_t>(common::loadLe32(bytes));
      EXPECT_EQ(word, expected.value);
    } else {
      // Objects larger than a word are only checked for zero bytes, in line with the value 0 they
      // have in the table.
      EXPECT_TRUE(std::all_of(bytes, bytes + expected.size, [](std::uint8_t b) { return b == 0; }));
    }
  }
}

TEST_F(ImageTest, CarriesTheSeamRecordThisSimulatorReads) {
  const sim::ImageSymbol record = symbol(kAppletSeamSymbol);
  EXPECT_EQ(record.size, sizeof(AppletSeam)) << "the record is laid out alike on both builds";
  EXPECT_GE(record.address, symbol("__vexobook_state_start").address);
  EXPECT_LE(record.address + record.size, symbol("__vexobook_state_end").address);
  AppletSeam loaded{};
  std::memcpy(&loaded, image.bytes.data() + (record.address - image.loadAddress), sizeof loaded);
  // The version is already set in the file, whereas the addresses become known only at launch. The
  // two checks after this one tell the states apart.
  EXPECT_EQ(loaded.version, kAppletSeamVersion);
  EXPECT_EQ(loaded.currentBook, 0u) << "the addresses are filled in at launch";
  EXPECT_NE(launchedSeam().currentBook, 0u);
}

TEST_F(ImageTest, EveryLaunchStartsFromTheImageBytes) {
  test::TempFolder library;
  test::writeImageLibrary(library.path());
  auto cpu = std::make_unique<sim::ArmCpu>(test::deviceImagePath());
  sim::ArmCpu& arm = *cpu;
  sim::Firmware device(library.path(), std::move(cpu));
  device.launch();
  // Each key is parsed as a script of its own, so its single step is steps[0].
  for (const char* key : {"select", "5", "5", "*", "2"})
    sim::runStep(device, sim::parseScript(key).steps[0]);

  const std::uint8_t* loaded =
      device.memory().span(arm.loadAddress(), static_cast<std::uint32_t>(image.bytes.size()));
  ASSERT_NE(loaded, nullptr);
  // Without this the last comparison would prove nothing, as memory that was never changed also
  // equals the image.
  EXPECT_FALSE(std::equal(image.bytes.begin(), image.bytes.end(), loaded))
      << "the run changed no state";
  device.destroy();
  // Loads over the same memory, which is why the pointer taken before the reload can be used for
  // the comparison after it.
  arm.loadImage();
  EXPECT_TRUE(std::equal(image.bytes.begin(), image.bytes.end(), loaded));
}

TEST_F(ImageTest, CountsEachInstructionItRunsWhileCountingIsOn) {
  test::TempFolder library;
  auto cpu = std::make_unique<sim::ArmCpu>(test::deviceImagePath());
  sim::ArmCpu& arm = *cpu;
  sim::Firmware device(library.path(), std::move(cpu));
  device.launch();
  const HostWord memsetCode = symbol("memset").address | 1u;
  const HostWord block = device.heap().allocate(16);
  // Runs the image's memset on the block with the given byte count and returns how far the counter
  // moved. The four zeros fill the arguments that memset does not use.
  const auto instructionsOf = [&](std::uint32_t count) {
    const std::uint64_t before = arm.instructionsExecuted();
    arm.call(memsetCode, {block, 0xAB, count, 0, 0, 0, 0});
    return arm.instructionsExecuted() - before;
  };

  EXPECT_EQ(instructionsOf(4), 0u) << "counting is off";
  arm.setInstructionCounting(true);
  const std::uint64_t none = instructionsOf(0);
  const std::uint64_t one = instructionsOf(1);
  EXPECT_GT(none, 0u);
  EXPECT_GT(one, none);
  // The call's fixed cost is taken off first. If 0 bytes took 5 instructions and 1 byte took 9,
  // then 16 bytes would have to take 5 + 16 * 4 = 69.
  EXPECT_EQ(instructionsOf(16) - none, 16 * (one - none)) << "each byte takes the same loop";
  const std::uint8_t* bytes = device.memory().span(block, 16);
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(std::all_of(bytes, bytes + 16, [](std::uint8_t byte) { return byte == 0xAB; }));
  arm.setInstructionCounting(false);
  EXPECT_EQ(instructionsOf(4), 0u);
}

TEST_F(ImageTest, RunsWithoutItsSymbolFileAtTheDefaultAddress) {
  // Nothing beside the lone image tells where it was linked, so the run can only match an image
  // built for the default address.
  ASSERT_EQ(image.loadAddress, kDefaultLoadAddress)
      << "this test needs the default VEXO_LOAD_ADDRESS";
  test::TempFolder lone;
  std::filesystem::copy_file(test::deviceImagePath(), lone / "vexobook.bin");
  test::TempFolder library;
  test::writeImageLibrary(library.path());
  const std::vector<sim::ScriptStep> steps = sim::parseScript("select 5").steps;

  const test::ScriptRun native = test::runOnCopy(library.path(), nullptr, steps);
  auto cpu = std::make_unique<sim::ArmCpu>(lone / "vexobook.bin");
  // The device is driven by hand here because runOnCopy records the screen contents after each
  // step, and that call throws without symbols, as the last check shows. Only the pixels of the
  // final step are compared.
  sim::Firmware device(library.path(), std::move(cpu));
  device.launch();
  for (const sim::ScriptStep& step : steps) sim::runStep(device, step);
  const std::uint8_t* pixels = device.display().pixels();
  EXPECT_TRUE(std::equal(pixels, pixels + sim::kDisplayWidth * sim::kDisplayHeight,
                         native.steps.back().pixels.begin()));
  EXPECT_THROW(device.screenContents(), std::runtime_error);
}

}  // namespace
}  // namespace vexo
