// The emulated handheld's CPU: the device image (vexobook.bin) executing on an emulated ARM926
// core (Unicorn) against the same firmware stand-in as the native applet. The firmware's data and
// heap are the stand-in's own bytes, mapped at the same addresses; the binding pointer sits where
// host/firmware_layout.h says; calls of the firmware's code addresses are trapped and served by the
// stand-in. A memory access outside what is mapped, a jump to an address that is neither image
// code nor firmware code, or a loop that runs on without calling the firmware, stops the run with
// a report of the address and the registers.
//
// The emulated core serves the active firmware stand-in (the most recently constructed one alive).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/firmware_layout.h"
#include "sim/cpus/applet_cpu.h"

namespace vexo::sim {

// Memory the firmware gives the applet besides its image and the heap.
inline constexpr HostWord kBindingPage = kBindingPointerAddress & ~HostWord{0xFFF};
inline constexpr HostWord kStackBase = 0x00370000;
inline constexpr std::uint32_t kStackSize = 0xF000;  // the stack ends where the binding page begins
// Applet code returns here when a call from the firmware is complete.
inline constexpr HostWord kReturnAddress = 0x00E10800;

class ArmCpu final : public AppletCpu {
 public:
  // Reads the image and, when present, its symbol file (see sim/cpus/device_image.h). Throws
  // std::runtime_error when the image cannot be used.
  explicit ArmCpu(const std::filesystem::path& imagePath);
  ~ArmCpu() override;

  void mapMemory(Memory& memory) override;
  // Copies the image into its memory again: every launch starts from the image's own bytes.
  void loadImage() override;
  HostWord enter(HostWord launchContext) override;
  HostWord call(HostWord code, const CallArguments& arguments) override;
  bool ownsCode(HostWord code) const override;
  // Found through the symbol file; throws std::runtime_error without one.
  HostWord seamAddress() const override;

  HostWord loadAddress() const;

  // Measurements: image instructions executed (counted only while counting is on, which slows
  // emulation by about a tenth) and calls of firmware services (host view handlers excluded).
  void setInstructionCounting(bool on);
  std::uint64_t instructionsExecuted() const;
  std::uint64_t serviceCalls() const;

 private:
  struct Emulator;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace vexo::sim
