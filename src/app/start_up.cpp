/*
 * Takes the state file's id from the launch context, then resumes the saved screen or opens the
 * library.
 */
#include "app/start_up.h"

#include "host/firmware_layout.h"
#include "screens/library_screen.h"
#include "screens/position_records.h"
#include "storage/saved_state.h"

namespace vexo {
namespace {

bool resumeSavedState() {
  if (!loadSavedState()) return false;
  switch (static_cast<SavedScreen>(savedState.state)) {
    case SavedScreen::Library:
      return restoreLibrarySelection();
    case SavedScreen::Reading:
      return resumeReading();
  }
  // A stored value that matches neither screen ends up here and counts as nothing to resume.
  return false;
}

}  // namespace

void startUp(HostWord launchContext) {
  const auto* bytes = pointerTo<const std::uint8_t>(launchContext + kLaunchContextFileIdOffset);
  stateFileId = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
      static_cast<std::uint32_t>(bytes[3]) << 24);
  // A false from either restore function also leads to the library.
  if (!resumeSavedState()) enterLibrary(true);
}

}  // namespace vexo
