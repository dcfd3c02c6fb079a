#include "tools/files/book_files.h"

#include <algorithm>
#include <string_view>

#include "common/ascii_case.h"

namespace vexo::tools {

bool isBookFileName(const std::filesystem::path& path) {
  const std::string extension = common::asciiLowered(path.extension().string());
  for (const std::string_view kind :
       {".txt", ".text", ".fb2", ".zip", ".epub", ".html", ".htm", ".xhtml"}) {
    if (extension == kind) return true;
  }
  return false;
}

std::vector<std::filesystem::path> bookFilesOf(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> books;
  for (const std::filesystem::path& path : paths) {
    if (!std::filesystem::is_directory(path)) {
      books.push_back(path);
      continue;
    }
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.is_regular_file() && isBookFileName(entry.path())) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    books.insert(books.end(), found.begin(), found.end());
  }
  return books;
}

}  // namespace vexo::tools
