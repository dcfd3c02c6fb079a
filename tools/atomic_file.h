// Replacing a file so that readers and crashes see either the old contents or the new, never a
// part: the new bytes go to a temporary file in the same folder, reach the disk, and are renamed
// over the old name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace vexo::tools {

// Throws std::runtime_error, naming the file and the cause, when any step fails; the temporary
// file is removed then and the old file is as it was. A new file gets mode 0644 (less the
// umask), an existing one keeps its mode.
void replaceFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace vexo::tools
