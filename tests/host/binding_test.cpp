/*
 * Checks how resolveEntry turns an entry number into an address. Below the split the address is a
 * fixed base plus the number; from the split on it is a table address read from device memory,
 * plus 4, plus the distance past the split. The resolver is not handed a device, so each test
 * first builds a firmware over a temporary folder.
 */
#include <gtest/gtest.h>

#include "host/binding.h"
#include "host/service_entries.h"
#include "host/services.h"
#include "sim/firmware/firmware.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

TEST(Binding, EntriesBelowTheSplitResolveFromTheBase) {
  test::TempFolder folder;
  sim::Firmware device(folder.path());
  EXPECT_EQ(resolveEntry(entry::kMemSet), sim::kServiceBase + 0x91);
  EXPECT_EQ(resolveEntry(entry::kViewInvalidate), sim::kServiceBase + 0x1A5);
}

TEST(Binding, EntriesFromTheSplitOnResolveIntoTheTable) {
  test::TempFolder folder;
  sim::Firmware device(folder.path());
  const HostWord table = device.memory().read32(device.bindingPairAddress());
  EXPECT_EQ(resolveEntry(entry::kTimerInit), table + 4 + (0x2DD - sim::kServiceTableSplit));
  EXPECT_EQ(resolveEntry(entry::kSetPixel), table + 4 + (0x839 - sim::kServiceTableSplit));
  // The split itself already takes the table path: its distance is 0, which gives table + 4.
  EXPECT_EQ(resolveEntry(sim::kServiceTableSplit), table + 4);
}

TEST(Binding, EveryServiceResolvesToFirmwareCode) {
  test::TempFolder folder;
  sim::Firmware device(folder.path());
  int below = 0;
  for (std::uint32_t e : entry::kAll) {
    EXPECT_TRUE(device.ownsCode(resolveEntry(e))) << std::hex << e;
    below += e < sim::kServiceTableSplit;
  }
  // Both paths of the resolver are in use.
  EXPECT_GT(below, 0);
  EXPECT_LT(below, static_cast<int>(std::size(entry::kAll)));
}

}  // namespace
}  // namespace vexo
