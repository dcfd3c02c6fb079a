// The applet's seam for whoever watches it run (the simulator's scripted runs and its tests): one
// record, at the symbol vexobookAppletSeam, of where the applet keeps what its screen shows. The
// record holds host words, so it reads the same on the device and in the native build, and
// nothing outside the applet needs to know the names of its private state.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// Raised whenever a field is added, removed or changes its meaning: a reader refuses a record of
// any other version instead of misreading it.
inline constexpr std::uint32_t kAppletSeamVersion = 1;

struct AppletSeam {
  std::uint32_t version;
  HostWord uiMode;            // UiMode, 32-bit
  HostWord promptMode;        // PromptMode, 32-bit
  HostWord pageLines;         // kPageLines line slots of kLineSlotSize bytes, zero-terminated
  HostWord currentBookIndex;  // signed 32-bit; -1 when there is no book
  HostWord currentBook;       // the selected book's BookHeader
};
static_assert(sizeof(AppletSeam) == 24, "a change of the fields raises kAppletSeamVersion");

inline constexpr char kAppletSeamSymbol[] = "vexobookAppletSeam";
extern "C" AppletSeam vexobookAppletSeam;

// Fills in the addresses; appEntry calls it first, since only the platform can tell a host word.
// Until then the record holds its version and zeros.
void publishAppletSeam();

}  // namespace vexo
