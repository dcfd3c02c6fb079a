/*
 * Translates between 32-bit emulated addresses and host bytes by searching a list of regions, and
 * ends the run when a checked access falls outside them. The searches here are the slow path
 * behind the inline lookups, and remember the region they find for the next call.
 */
#include "sim/firmware/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/command_report.h"
#include "common/little_endian.h"
#include "common/signal_cleanup.h"

namespace vexo::sim {

// Replaces a region with the same base. Both remembered pointers are dropped because growing the
// vector may move its elements.
void Memory::addRegion(HostWord base, std::uint8_t* data, std::uint32_t size, std::string name) {
  removeRegion(base);
  regions_.push_back(Region{base, data, size, std::move(name)});
  lastPointerRegion_ = nullptr;
  lastSpanRegion_ = nullptr;
}

void Memory::removeRegion(HostWord base) {
  std::erase_if(regions_, [base](const Region& r) { return r.base == base; });
  lastPointerRegion_ = nullptr;
  lastSpanRegion_ = nullptr;
}

std::optional<HostWord> Memory::searchAddressOf(const std::uint8_t* p) const {
  for (const Region& r : regions_) {
    if (r.holds(p)) {
      lastPointerRegion_ = &r;
      return r.addressOf(p);
    }
  }
  return std::nullopt;
}

// Never returns null. Where regions overlap, the one added first wins.
std::uint8_t* Memory::searchCheckedSpan(HostWord address, std::uint32_t length, const char* what) {
  for (const Region& r : regions_) {
    if (r.holds(address, length)) {
      lastSpanRegion_ = &r;
      return r.data + (address - r.base);
    }
  }
  faultOutside(address, length, what);
}

void Memory::faultOutside(HostWord address, std::uint32_t length, const char* what) {
  fault(std::string(what) + ": " + std::to_string(length) + " bytes outside mapped memory",
        address);
}

// Little-endian on every host: bytes 78 56 34 12 give 0x12345678. All four must lie in one region,
// even if another follows directly.
std::uint32_t Memory::read32(HostWord address) const {
  const std::uint8_t* b = span(address, 4);
  if (!b) fault("read of 4 bytes outside mapped memory", address);
  return common::loadLe32(b);
}

std::uint16_t Memory::read16(HostWord address) const {
  const std::uint8_t* b = span(address, 2);
  if (!b) fault("read of 2 bytes outside mapped memory", address);
  return common::loadLe16(b);
}

void Memory::write32(HostWord address, std::uint32_t value) {
  common::storeLe32(checkedSpan(address, 4, "write"), value);
}

void Memory::write16(HostWord address, std::uint16_t value) {
  common::storeLe16(checkedSpan(address, 2, "write"), value);
}

void fault(const std::string& what, HostWord address) {
  std::fprintf(stderr, "vexobook: device fault at 0x%08X: %s\n", address, what.c_str());
  std::fflush(stderr);
  common::exitRemovingRegisteredPaths(common::kExitBadInput);
}

}  // namespace vexo::sim
