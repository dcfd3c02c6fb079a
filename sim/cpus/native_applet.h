// The applet linked into the simulator and run on the desktop's own CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/cpus/applet_cpu.h"

namespace vexo::sim {

// Where the applet's module state appears in the firmware's address space.
inline constexpr HostWord kAppletStateBase = 0x20000000;

class NativeApplet final : public AppletCpu {
 public:
  void mapMemory(Memory& memory) override;
  // Restores the applet's state section to the bytes it held when the program started.
  void loadImage() override;
  HostWord enter(HostWord launchContext) override;
  HostWord call(HostWord code, const CallArguments& arguments) override;
  bool ownsCode(HostWord code) const override;
  HostWord seamAddress() const override;
  // The applet's whole state section as it is now, and back to such a copy: for fuzz targets that
  // run applet code on the side and then carry on as if it had not run.
  static std::vector<std::uint8_t> saveState();
  static void restoreState(const std::vector<std::uint8_t>& bytes);
};

}  // namespace vexo::sim
