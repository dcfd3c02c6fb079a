// The bundled sample library, copied on first use to a per-user data folder so that reading it
// saves state without touching the build tree.
#pragma once

#include <filesystem>

namespace vexo::cli {

// The user's copy of the sample library, created or completed from the bundled one; throws
// std::runtime_error saying what is missing when that cannot be done.
std::filesystem::path prepareSampleLibrary();

}  // namespace vexo::cli
