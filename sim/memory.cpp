/*
 * Translates between the firmware's 32-bit addresses and host memory by searching a list of
 * regions. Lookups by address share one range check in regionOf; span reports a miss as null,
 * while the accessors turn it into a fault, which ends the process.
 */
#include "sim/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/command_report.h"
#include "common/little_endian.h"
#include "common/signal_cleanup.h"

namespace vexo::sim {

void Memory::addRegion(HostWord base, std::uint8_t* data, std::uint32_t size, std::string name) {
  // A base identifies one region, so mapping it again replaces the old region instead of leaving
  // it to be found first.
  removeRegion(base);
  regions_.push_back(Region{base, data, size, std::move(name)});
}

void Memory::removeRegion(HostWord base) {
  std::erase_if(regions_, [base](const Region& r) { return r.base == base; });
}

const Memory::Region* Memory::regionOf(HostWord address, std::uint32_t length) const {
  for (const Region& r : regions_) {
    if (address < r.base) continue;
    // The offset is 64-bit so that adding the length cannot wrap round. In a region of 0x100
    // bytes, 4 bytes at offset 0xFC end at 0x100 and fit; 5 bytes do not.
    const std::uint64_t offset = address - r.base;
    if (offset + length <= r.size) return &r;
  }
  return nullptr;
}

std::uint8_t* Memory::span(HostWord address, std::uint32_t length) {
  const Region* r = regionOf(address, length);
  return r ? r->data + (address - r->base) : nullptr;
}

const std::uint8_t* Memory::span(HostWord address, std::uint32_t length) const {
  const Region* r = regionOf(address, length);
  return r ? r->data + (address - r->base) : nullptr;
}

std::optional<HostWord> Memory::addressOf(const void* pointer) const {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  for (const Region& r : regions_) {
    // The end pointer, one past the last byte, also has an address, though span gives no bytes
    // there.
    if (p >= r.data && p <= r.data + r.size) {
      return r.base + static_cast<HostWord>(p - r.data);
    }
  }
  return std::nullopt;
}

std::uint8_t* Memory::checkedSpan(HostWord address, std::uint32_t length, const char* what) {
  std::uint8_t* bytes = span(address, length);
  if (!bytes)
    fault(std::string(what) + ": " + std::to_string(length) + " bytes outside mapped memory",
          address);
  return bytes;
}

std::uint32_t Memory::read32(HostWord address) const {
  const std::uint8_t* b = span(address, 4);
  // fault does not return, so b is never null below.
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
  // Exits through the cleanup so that registered temporary files go too; stderr is flushed before
  // that.
  common::exitRemovingRegisteredPaths(common::kExitBadInput);
}

}  // namespace vexo::sim
