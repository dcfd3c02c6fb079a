// The firmware's view of memory: regions of host bytes, each at a 32-bit base address.
#pragma once

#include <cstddef>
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
  // Inline, since every service call of the applet asks it a few times.
  std::uint8_t* span(HostWord address, std::uint32_t length) { return find(address, length); }
  const std::uint8_t* span(HostWord address, std::uint32_t length) const {
    return find(address, length);
  }
  // The address of a host pointer that lies in a region.
  std::optional<HostWord> addressOf(const void* pointer) const {
    const auto* p = static_cast<const std::uint8_t*>(pointer);
    if (lastPointerRegion_ && lastPointerRegion_->holds(p)) return lastPointerRegion_->addressOf(p);
    return searchAddressOf(p);
  }

  // Checked accessors: an access outside every region stops the run with a report.
  std::uint32_t read32(HostWord address) const;
  std::uint16_t read16(HostWord address) const;
  void write32(HostWord address, std::uint32_t value);
  void write16(HostWord address, std::uint16_t value);
  // The region of the last checked span is tried first: services are handed the same buffers
  // call after call.
  std::uint8_t* checkedSpan(HostWord address, std::uint32_t length, const char* what) {
    if (lastSpanRegion_ && lastSpanRegion_->holds(address, length)) {
      return lastSpanRegion_->data + (address - lastSpanRegion_->base);
    }
    return searchCheckedSpan(address, length, what);
  }

 private:
  struct Region {
    HostWord base;
    std::uint8_t* data;
    std::uint32_t size;
    std::string name;
    bool holds(const std::uint8_t* p) const { return p >= data && p <= data + size; }
    bool holds(HostWord address, std::uint32_t length) const {
      const std::uint32_t offset = address - base;
      return address >= base && offset <= size && length <= size - offset;
    }
    HostWord addressOf(const std::uint8_t* p) const {
      return base + static_cast<HostWord>(p - data);
    }
  };
  std::uint8_t* find(HostWord address, std::uint32_t length) const {
    for (const Region& r : regions_) {
      if (r.holds(address, length)) return r.data + (address - r.base);
    }
    return nullptr;
  }
  std::uint8_t* searchCheckedSpan(HostWord address, std::uint32_t length, const char* what);
  std::optional<HostWord> searchAddressOf(const std::uint8_t* p) const;
  [[noreturn]] static void faultOutside(HostWord address, std::uint32_t length, const char* what);

  std::vector<Region> regions_;
  // The regions of the last pointer translated and of the last checked span, tried first: the
  // applet hands the firmware the same buffer call after call. Null whenever regions_ changes.
  mutable const Region* lastPointerRegion_ = nullptr;
  const Region* lastSpanRegion_ = nullptr;
};

// A fault of the emulated handheld: reported on stderr, then the run stops, as a real crash would:
// the process exits with status 1, its temporary files removed.
[[noreturn]] void fault(const std::string& what, HostWord address);

}  // namespace vexo::sim
