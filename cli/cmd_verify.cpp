#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "cli/book_commands.h"
#include "cli/library_access.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/code_pages.h"
#include "storage/book_container.h"
#include "tools/container_index.h"

namespace vexo::cli {
namespace {

std::string containerName(std::int32_t fileId) {
  char name[16];
  std::snprintf(name, sizeof name, "%04x.vbd", static_cast<unsigned>(fileId));
  return name;
}

// The containers' own damage: files that are no containers, bytes the scan cannot read.
std::vector<std::string> containerProblems(const std::filesystem::path& path, bool folder) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  if (folder) {
    for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
      files.emplace_back(containerName(fileId), path / containerName(fileId));
    }
  } else {
    files.emplace_back(path.filename().string(), path);
  }
  std::vector<std::string> problems;
  for (const auto& [name, file] : files) {
    const tools::ContainerIndex index = tools::readContainerIndex(file);
    if (index.state == tools::ContainerState::NotAContainer) {
      problems.push_back(
          name + ": not a book container (it does not begin with \"VBD1\"); the reader skips it");
    } else if (index.state == tools::ContainerState::Container && !index.lastDataCutOff &&
               index.recordsEnd < index.fileSize) {
      problems.push_back(
          name + ": the " + std::to_string(index.fileSize - index.recordsEnd) + " bytes after " +
          (index.records.empty() ? std::string("the magic")
                                 : "book " + std::to_string(index.records.size())) +
          " are no book record the reader can read; any books in them are lost to it");
    }
  }
  return problems;
}

}  // namespace

int runVerify(Arguments arguments) {
  OptionParser parser(
      "vexobook verify DIR|CONTAINER [-q]",
      "Decodes every book of a library folder or a container file with the reader's own\n"
      "scan and decoder, and reports the damaged ones by container and number: data cut\n"
      "off by the end of its file, a stream that runs out before its text is complete,\n"
      "and bytes of a container that the reader cannot read as books. The exit status is\n"
      "0 when all is well and 1 when anything is damaged.");
  const bool* quiet = parser.flag("-q", "no progress, only the damage found");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 1) return parser.usageError("expected one DIR or CONTAINER");
  const std::filesystem::path path = (*paths)[0];

  std::vector<std::string> problems;
  std::int32_t books = 0;
  try {
    LibraryAccess library{path};
    const bool folder = std::filesystem::is_directory(path);
    Progress progress("vexobook verify", *quiet);
    std::map<std::int32_t, std::int32_t> numberInContainer;
    for (std::int32_t k = 1;; ++k) {
      const std::optional<LibraryBook> book = library.bookByNumber(k);
      if (!book) break;
      books = k;
      const std::int32_t local = ++numberInContainer[book->fileId];
      const std::string where = book->container.filename().string() + " book " +
                                std::to_string(local) + " (number " + std::to_string(k) + ", id '" +
                                common::utf8FromCp1251(book->id) + "')";
      progress.update("book " + std::to_string(k), "verifying", 0, 0);
      if (library.dataCutOff(*book)) {
        problems.push_back(where + ": its data is cut off by the end of the file");
        continue;
      }
      if (book->dataSize < 4) {
        problems.push_back(where + ": it holds no text stream (" + std::to_string(book->dataSize) +
                           " data bytes)");
        continue;
      }
      const StreamCheck check = library.checkStream(*book);
      if (!check.complete) {
        problems.push_back(where + ": its stream runs out of input after " +
                           std::to_string(check.decoded) + " of " +
                           std::to_string(library.textSize(*book).value_or(0)) + " bytes of text");
      }
    }
    progress.clear();
    const std::vector<std::string> damage = containerProblems(path, folder);
    problems.insert(problems.end(), damage.begin(), damage.end());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vexobook verify: %s\n", error.what());
    return 1;
  }
  for (const std::string& problem : problems) std::printf("%s\n", problem.c_str());
  std::printf("%d book%s checked, %s\n", books, books == 1 ? "" : "s",
              problems.empty() ? "no damage found"
                               : (std::to_string(problems.size()) +
                                  (problems.size() == 1 ? " problem" : " problems") + " found")
                                     .c_str());
  return problems.empty() ? 0 : 1;
}

}  // namespace vexo::cli
