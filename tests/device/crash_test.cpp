// A crash of the image stops the emulated handheld with a report, as it would stop the handheld:
// memory outside what the firmware mapped, stores to read-only memory, and jumps to what is
// neither image code nor firmware.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "device/image_runs.h"
#include "host/firmware_layout.h"
#include "sim/device_image.h"

namespace vexo {
namespace {

struct CrashCase {
  const char* name;
  // The address to call with a bogus event word, given the image and the device it runs on.
  std::function<HostWord(const sim::DeviceImage&, sim::Device&)> target;
  const char* report;
  // The call's arguments; without them, the application object and a bogus event word.
  std::optional<sim::CallArguments> arguments = std::nullopt;
};

// The applet's key handler, as the firmware finds it: in the view's dispatch table.
HostWord keyHandler(sim::Device& device) {
  const HostWord table = device.memory().read32(device.app() + kViewTableOffset);
  return device.memory().read32(table + dispatchEntryOffset(kKeySlot) + kDispatchHandlerOffset);
}

// The image's memset: the applet code that stores wherever it is told.
HostWord memsetCode(const sim::DeviceImage& image, sim::Device&) {
  const auto symbol = image.symbols->find("memset");
  return symbol ? symbol->address | 1u : 0;
}

const CrashCase kCrashes[] = {
    {"ReadOutsideMappedMemory",
     [](const sim::DeviceImage&, sim::Device& device) { return keyHandler(device); },
     "read of [0-9]+ bytes outside the memory the firmware mapped \\(0x0000011[C-F]\\)"},
    {"JumpToUnmappedAddress",
     [](const sim::DeviceImage&, sim::Device&) { return HostWord{0x00001001}; },
     "jump to an address that is neither image code nor a firmware service \\(0x00001000\\)"},
    {"JumpIntoTheHeap", [](const sim::DeviceImage&, sim::Device&) { return sim::kHeapBase | 1u; },
     "jump to an address that is neither image code nor a firmware service \\(0x11000000\\)"},
    {"JumpIntoFirmwareDataThatIsNoService",
     [](const sim::DeviceImage&, sim::Device&) { return sim::kFirmwareData + 0x8001; },
     "jump to an address that is neither image code nor a firmware service \\(0x10008001\\)"},
    {"JumpIntoTheImageData",
     [](const sim::DeviceImage& image, sim::Device&) { return image.codeEnd | 1u; },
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
  sim::Device device(library.path(), std::move(cpu));
  device.launch();
  const HostWord target = GetParam().target(image, device);
  ASSERT_NE(target, 0u);
  const std::string report =
      std::string("the device image crashed: ") + GetParam().report +
      ".*\n  r0 .*\n.*pc +0x[0-9A-F]{8}\n  cpsr 0x[0-9A-F]{8} \\((Thumb|ARM)\\)";
  const sim::CallArguments arguments =
      GetParam().arguments.value_or(sim::CallArguments{device.app(), 0x110, 0, 0, 0, 0, 0});
  EXPECT_DEATH(arm.call(target, arguments), report);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashTest, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace vexo
