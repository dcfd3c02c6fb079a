/*
 * Looks over a library folder for paths that would trip the reader, and gives back a message ready
 * to show, or nothing when a check finds no trouble.
 */
#include "sim/handheld/library_folder_checks.h"

#include <cstdint>
#include <system_error>
#include <vector>

#include "common/library_files.h"
#include "common/path_kinds.h"
#include "storage/book_container.h"

namespace vexo::sim {

std::optional<std::string> notAFileIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files = {folder / common::kStateFileName};
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId)
    files.push_back(folder / common::numberedFileName(fileId));
  // The state file is looked at first, then the containers by rising number; only the first bad
  // path is reported.
  for (const std::filesystem::path& file : files) {
    const common::PathDescription kind = common::describePath(file);
    if (kind.kind == common::PathKind::Other) {
      return file.string() + " is " + kind.what +
             ", not a file: the handheld cannot read it; remove or rename it";
    }
  }
  return std::nullopt;
}

std::optional<std::string> linkedStateStoreIn(const std::filesystem::path& folder) {
  const std::filesystem::path store = folder / common::kStateFileName;
  std::error_code error;
  // The link itself is examined, not its target, so one that leads nowhere is still reported; a
  // path that is missing or cannot be examined gives nothing.
  if (!std::filesystem::is_symlink(store, error)) return std::nullopt;
  const std::filesystem::path target = std::filesystem::read_symlink(store, error);
  // When the target cannot be read, the message is still given, without it.
  return store.string() + " is a symbolic link" + (error ? "" : " to " + target.string()) +
         ": the reader keeps its bookmarks there and would write into the file it leads to; "
         "replace the link with a file of its own, or remove it";
}

}  // namespace vexo::sim
