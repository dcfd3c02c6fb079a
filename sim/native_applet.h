// The applet linked into the simulator and run on the desktop's own CPU.
#pragma once

#include "sim/applet_cpu.h"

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
};

}  // namespace vexo::sim
