// Every service's entry number, against the firmware's own table: a wrong or swapped number would
// otherwise only show as a call of the wrong service on the handheld.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "host/service_entries.h"
#include "host/service_list.h"

namespace vexo {
namespace {

struct ServiceEntry {
  std::string_view name;
  std::uint32_t entry;
};

// As the firmware numbers its services.
constexpr ServiceEntry kFirmwareEntries[] = {
    {"memSet", 0x91},         {"memAlloc", 0x9D},
    {"memFree", 0xA9},        {"memCopy", 0xB5},
    {"fileOpen", 0xF1},       {"fileRead", 0xFD},
    {"fileWrite", 0x115},     {"fileClose", 0x109},
    {"fileSeek", 0x775},      {"fileSize", 0x12D},
    {"drawLine", 0x82D},      {"setPixel", 0x839},
    {"currentParent", 0x139}, {"defaultLaunchContext", 0x145},
    {"viewConstruct", 0x151}, {"viewInvalidate", 0x1A5},
    {"timerInit", 0x2DD},     {"timerStart", 0x2F5},
    {"timerRestart", 0x301},  {"timerControl", 0x2E9},
};

// As the applet's list gives them: each stub's name with the entry constant it calls.
#define VEXO_LISTED_ENTRY(name, constant, number, signature) {#name, entry::constant},
constexpr ServiceEntry kListedEntries[] = {VEXO_FIRMWARE_SERVICES(VEXO_LISTED_ENTRY)};
#undef VEXO_LISTED_ENTRY

TEST(ServiceEntries, EveryStubCallsTheFirmwaresEntryForIt) {
  ASSERT_EQ(std::size(kListedEntries), std::size(kFirmwareEntries));
  ASSERT_EQ(std::size(entry::kAll), std::size(kFirmwareEntries));
  for (const ServiceEntry& expected : kFirmwareEntries) {
    const auto* listed =
        std::find_if(std::begin(kListedEntries), std::end(kListedEntries),
                     [&](const ServiceEntry& e) { return e.name == expected.name; });
    ASSERT_NE(listed, std::end(kListedEntries)) << expected.name << " is not in the list";
    EXPECT_EQ(listed->entry, expected.entry) << std::hex << expected.name;
    EXPECT_NE(std::find(std::begin(entry::kAll), std::end(entry::kAll), expected.entry),
              std::end(entry::kAll))
        << expected.name;
  }
}

}  // namespace
}  // namespace vexo
