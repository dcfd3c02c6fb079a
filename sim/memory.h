// The firmware's view of memory: regions of host bytes, each at a 32-bit base address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_word.h"

namespace vexo::sim {

class Memory {
 public:
  // The bytes stay owned by the caller and must outlive the region.
  void addRegion(HostWord base, std::uint8_t* data, std::uint32_t size, std::string name);
  void removeRegion(HostWord base);

  // The host bytes of [address, address + length), or null unless all of it lies in one region.
  std::uint8_t* span(HostWord address, std::uint32_t length);
  const std::uint8_t* span(HostWord address, std::uint32_t length) const;
  // The address of a host pointer that lies in a region.
  std::optional<HostWord> addressOf(const void* pointer) const;

  // Checked accessors: an access outside every region stops the run with a report.
  std::uint32_t read32(HostWord address) const;
  std::uint16_t read16(HostWord address) const;
  void write32(HostWord address, std::uint32_t value);
  void write16(HostWord address, std::uint16_t value);
  std::uint8_t* checkedSpan(HostWord address, std::uint32_t length, const char* what);

 private:
  struct Region {
    HostWord base;
    std::uint8_t* data;
    std::uint32_t size;
    std::string name;
  };
  const Region* regionOf(HostWord address, std::uint32_t length) const;
  std::vector<Region> regions_;
};

// A fault of the emulated handheld: reported on stderr, then the run stops, as a real crash would:
// the process exits with status 1, its temporary files removed.
[[noreturn]] void fault(const std::string& what, HostWord address);

}  // namespace vexo::sim
