// A crash of the image stops the emulated handheld with a report and exit status 1, as it would
// stop the handheld: memory outside what the firmware mapped, stores to read-only memory, jumps to
// what is neither image code nor firmware, and loops that never call the firmware again.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "host/firmware_layout.h"
#include "sim/cpus/device_image.h"
#include "tests/arm_image/image_runs.h"
#include "tests/support/command_run.h"

namespace vexo {
namespace {

struct CrashCase {
  const char* name;
  // The address to call with a bogus event word, given the image and the device it runs on.
  std::function<HostWord(const sim::DeviceImage&, sim::Firmware&)> target;
  const char* report;
  // The call's arguments; without them, the application object and a bogus event word.
  std::optional<sim::CallArguments> arguments = std::nullopt;
};

// The applet's key handler, as the firmware finds it: in the view's dispatch table.
HostWord keyHandler(sim::Firmware& device) {
  const HostWord table = device.memory().read32(device.app() + kViewTableOffset);
  return device.memory().read32(table + dispatchEntryOffset(kKeySlot) + kDispatchHandlerOffset);
}

// The image's memset: the applet code that stores wherever it is told.
HostWord memsetCode(const sim::DeviceImage& image, sim::Firmware&) {
  const auto symbol = image.symbols->find("memset");
  return symbol ? symbol->address | 1u : 0;
}

// Thumb "b .": a branch to itself.
constexpr std::uint16_t kBranchToItself = 0xE7FE;

const CrashCase kCrashes[] = {
    {"ReadOutsideMappedMemory",
     [](const sim::DeviceImage&, sim::Firmware& device) { return keyHandler(device); },
     "read of [0-9]+ bytes outside the memory the firmware mapped \\(0x0000011[C-F]\\)"},
    {"JumpToUnmappedAddress",
     [](const sim::DeviceImage&, sim::Firmware&) { return HostWord{0x00001001}; },
     "jump to an address that is neither image code nor a firmware service \\(0x00001000\\)"},
    {"JumpIntoTheHeap", [](const sim::DeviceImage&, sim::Firmware&) { return sim::kHeapBase | 1u; },
     "jump to an address that is neither image code nor a firmware service \\(0x11000000\\)"},
    {"JumpIntoFirmwareDataThatIsNoService",
     [](const sim::DeviceImage&, sim::Firmware&) { return sim::kFirmwareData + 0x8001; },
     "jump to an address that is neither image code nor a firmware service \\(0x10008001\\)"},
    {"JumpIntoTheImageData",
     [](const sim::DeviceImage& image, sim::Firmware&) { return image.codeEnd | 1u; },
     "jump into the image's header or data, which is no code"},
    {"StoreToTheBindingPage", memsetCode,
     "write of [0-9]+ bytes to read-only memory \\(0x0037F000\\)",
     sim::CallArguments{sim::kBindingPage, 0, 4, 0, 0, 0, 0}},
    {"StoreToTheFirmwareCode", memsetCode,
     "write of [0-9]+ bytes to read-only memory \\(0x00E00000\\)",
     sim::CallArguments{sim::kServiceBase, 0, 4, 0, 0, 0, 0}},
    {"StoreOutsideMappedMemory", memsetCode,
     "write of [0-9]+ bytes outside the memory the firmware mapped \\(0x00001000\\)",
     sim::CallArguments{0x1000, 0, 4, 0, 0, 0, 0}},
    {"LoopWithoutEnd",
     [](const sim::DeviceImage&, sim::Firmware& device) {
       device.memory().write16(keyHandler(device) & ~1u, kBranchToItself);
       return keyHandler(device);
     },
     "ran 16777216 blocks of code without calling the firmware or returning: it is stuck in a "
     "loop"},
};

void PrintTo(const CrashCase& crash, std::ostream* out) { *out << crash.name; }

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, StopsWithAddressAndRegisters) {
  if (!test::deviceImageBuilt()) GTEST_SKIP() << "no device image at " << test::deviceImagePath();
  const sim::DeviceImage image = sim::readDeviceImage(test::deviceImagePath());
  ASSERT_TRUE(image.symbols.has_value());

  test::TempFolder library;
  auto cpu = std::make_unique<sim::ArmCpu>(test::deviceImagePath());
  sim::ArmCpu& arm = *cpu;
  sim::Firmware device(library.path(), std::move(cpu));
  device.launch();
  const HostWord target = GetParam().target(image, device);
  ASSERT_NE(target, 0u);
  const std::string report =
      std::string("the device image crashed: ") + GetParam().report +
      ".*\n  r0 .*\n.*pc +0x[0-9A-F]{8}\n  cpsr 0x[0-9A-F]{8} \\((Thumb|ARM)\\)";
  const sim::CallArguments arguments =
      GetParam().arguments.value_or(sim::CallArguments{device.app(), 0x110, 0, 0, 0, 0, 0});
  EXPECT_EXIT(arm.call(target, arguments), ::testing::ExitedWithCode(1), report);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashTest, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase>& param) {
                           return param.param.name;
                         });

TEST(DamagedImage, StopsTheReadCommandWithAReport) {
  if (!test::deviceImageBuilt()) GTEST_SKIP() << "no device image at " << test::deviceImagePath();
  test::TempFolder folder;
  std::filesystem::create_directory(folder / "library");
  HostWord handler = 0;
  {
    sim::Firmware device(folder / "library",
                         std::make_unique<sim::ArmCpu>(test::deviceImagePath()));
    device.launch();
    handler = keyHandler(device) & ~1u;
  }
  const sim::DeviceImage image = sim::readDeviceImage(test::deviceImagePath());
  std::vector<std::uint8_t> damaged = image.bytes;
  const std::size_t at = handler - image.loadAddress;
  ASSERT_LT(at + 1, damaged.size());
  damaged[at] = kBranchToItself & 0xFF;
  damaged[at + 1] = kBranchToItself >> 8;
  test::writeBytes(folder / "damaged.bin", damaged);
  std::filesystem::copy_file(sim::symbolFileOf(test::deviceImagePath()), folder / "damaged.syms");

  const test::CommandRun run =
      test::runVexobook("read --image " + test::quoted(folder / "damaged.bin") + " --library " +
                            test::quoted(folder / "library") + " --keys 5 --print-page",
                        folder.path());
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_NE(run.errors.find("the device image crashed: ran 16777216 blocks of code without "
                            "calling the firmware or returning"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("  pc  0x"), std::string::npos) << run.errors;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace vexo
