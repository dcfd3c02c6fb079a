// What runs the applet's code: the desktop's own CPU (the applet linked in) or an emulated ARM
// core executing the device image. The firmware stand-in is the same for both.
#pragma once

#include <array>

#include "host/host_word.h"
#include "sim/firmware/memory.h"

namespace vexo::sim {

using CallArguments = std::array<HostWord, 7>;

class AppletCpu {
 public:
  virtual ~AppletCpu() = default;
  // Makes the applet's own memory visible to the firmware.
  virtual void mapMemory(Memory& memory) = 0;
  // Brings the applet to the state of a fresh image load.
  virtual void loadImage() = 0;
  // Calls appEntry with a launch context; returns the application object.
  virtual HostWord enter(HostWord launchContext) = 0;
  // Calls applet code at a code address with word arguments.
  virtual HostWord call(HostWord code, const CallArguments& arguments) = 0;
  // Whether a code address belongs to the applet.
  virtual bool ownsCode(HostWord code) const = 0;
  // The firmware address of the applet's seam record (app/applet_seam.h). Throws
  // std::runtime_error when it cannot be told.
  virtual HostWord seamAddress() const = 0;
};

}  // namespace vexo::sim
