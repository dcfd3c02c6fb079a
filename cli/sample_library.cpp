/*
 * Locates the bundled library, preferring the installed one over the build tree's, and copies the
 * containers that the user's folder lacks.
 */
#include "cli/sample_library.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/library_files.h"

namespace vexo::cli {
namespace {

std::filesystem::path userDataFolder() {
  // An empty variable counts as unset. With only HOME=/home/reader the result is
  // /home/reader/.local/share/vexobook.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::filesystem::path(data) / "vexobook";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "vexobook";
  }
  throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set; pass --library DIR");
}

// The sample library installed with the program (share/vexobook/sample-library beside its bin/),
// else the one of the build tree the program was built in.
std::filesystem::path bundledLibrary() {
  std::error_code error;
  // On Linux this link names the running executable, so the search depends on neither the current
  // directory nor PATH. A failure is not thrown but leads to the build tree's library.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed =
        (program.parent_path() / VEXO_INSTALLED_SAMPLE_LIBRARY).lexically_normal();
    if (std::filesystem::is_directory(installed, error)) return installed;
  }
  return VEXO_SAMPLE_LIBRARY;
}

}  // namespace

std::filesystem::path prepareSampleLibrary() {
  const std::filesystem::path bundled = bundledLibrary();
  // The build tree's path comes back unchecked, so its existence is tested here.
  if (!std::filesystem::is_directory(bundled)) {
    throw std::runtime_error(
        "the sample library is neither installed beside this program nor "
        "built (" +
        bundled.string() + "); run scripts/run, or pass --library DIR");
  }
  const std::filesystem::path copy = userDataFolder() / "sample-library";
  std::filesystem::create_directories(copy);
  for (const auto& entry : std::filesystem::directory_iterator(bundled)) {
    if (entry.path().extension() != common::kContainerExtension) continue;
    const std::filesystem::path target = copy / entry.path().filename();
    // Existing files are never overwritten. The test is made for each file, so a partly filled
    // folder is completed on the next call.
    if (!std::filesystem::exists(target)) std::filesystem::copy_file(entry.path(), target);
  }
  return copy;
}

}  // namespace vexo::cli
