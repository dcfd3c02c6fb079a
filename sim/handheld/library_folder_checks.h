// What keeps a simulated handheld from running on a library folder: files it would open that are
// not files, and a state file that would send its writes elsewhere. `read` and `serve` check both
// before they launch the reader on a user's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vexo::sim {

// The handheld opens its files as the firmware would: a FIFO in the library would keep it
// waiting for ever, and a device could give it anything. The message names the file and what to do.
std::optional<std::string> notAFileIn(const std::filesystem::path& folder);

// The reader writes its bookmarks into state.rms; through a symbolic link they would go into
// whatever file it names, such as a file of the user's that a library folder from elsewhere
// points at.
std::optional<std::string> linkedStateStoreIn(const std::filesystem::path& folder);

}  // namespace vexo::sim
