/*
 * Turns the paths of a command line into a list of books, keeping the order in which they were
 * given. A path that is no folder goes straight into the list, unchecked; each folder gets a
 * FolderWalk of its own, which sorts its finds before appending them to the shared BookFiles.
 * Within a walk, real entries are judged by type and name in run, and symbolic links go to
 * takeLink, which compares their resolved target with the folder's canonical path.
 */
#include "tools/files/book_files.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/ascii_case.h"
#include "common/path_kinds.h"
#include "tools/files/file_kind.h"
#include "tools/files/foreign_file.h"
#include "tools/files/natural_order.h"

namespace vexo::tools {
namespace {

[[noreturn]] void failToRead(const std::filesystem::path& folder, const std::error_code& error) {
  throw std::runtime_error("cannot read the folder " + folder.string() + ": " + error.message());
}

// Both paths canonical.
bool isWithin(const std::filesystem::path& file, const std::filesystem::path& folder) {
  // Compares whole path components, so /books2/a.fb2 is not within /books, as a plain string
  // prefix would have it. A folder counts as within itself.
  return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first ==
         folder.end();
}

// The walk of one folder named on the command line.
class FolderWalk {
 public:
  FolderWalk(const std::filesystem::path& root, std::span<const std::string_view> endings,
             BookFiles& found)
      : root_(root), endings_(endings), found_(found) {
    std::error_code error;
    // Only for comparing link targets. The walk itself starts from root_, so the paths it reports
    // begin as the user typed them.
    within_ = std::filesystem::canonical(root, error);
    if (error) failToRead(root, error);
  }

  void run() {
    // Folders still to be read wait in this list rather than in recursive calls, so a deep tree
    // does not use up the call stack.
    std::vector<std::filesystem::path> folders{root_};
    while (!folders.empty()) {
      const std::filesystem::path folder = std::move(folders.back());
      folders.pop_back();
      std::error_code error;
      // A failed open or increment sets error and ends the loop; the check after it then throws,
      // so a folder read in part never passes for a whole one.
      for (std::filesystem::directory_iterator entries(folder, error);
           !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        // The status of the entry itself, not of what a link leads to. A link to a folder is
        // therefore never put on the list, and links cannot make the walk go round in circles.
        const std::filesystem::file_status own = entries->symlink_status(error);
        if (error) break;
        if (std::filesystem::is_directory(own)) {
          folders.push_back(path);
        } else if (std::filesystem::is_symlink(own)) {
          takeLink(path);
        } else if (isBookFileName(path, endings_)) {
          if (std::filesystem::is_regular_file(own)) {
            books_.push_back(path);
          } else {
            passOver(path, "it is " + common::describePath(path).what + ", not a file");
          }
        } else if (std::filesystem::is_regular_file(own)) {
          skip(path);
        }
      }
      if (error) failToRead(folder, error);
    }
    // Directory order is unspecified, so each list is sorted. Sorting this walk's own lists before
    // appending leaves the results of earlier paths where they are.
    sortNaturally(books_);
    found_.books.insert(found_.books.end(), books_.begin(), books_.end());
    std::sort(skipped_.begin(), skipped_.end(),
              [](const SkippedFile& a, const SkippedFile& b) { return a.name < b.name; });
    found_.skipped.insert(found_.skipped.end(), skipped_.begin(), skipped_.end());
    std::sort(passedOver_.begin(), passedOver_.end());
    found_.passedOver.insert(found_.passedOver.end(), passedOver_.begin(), passedOver_.end());
  }

 private:
  void takeLink(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    // The target is missing or the links form a loop. Without a book's name such a link is dropped
    // without mention.
    if (error) {
      if (!isBookFileName(path, endings_)) return;
      const common::PathDescription kind = common::describePath(path);
      passOver(path, kind.kind == common::PathKind::Other
                         ? "it is " + kind.what
                         : "it is a symbolic link that cannot be followed: " + error.message());
      return;
    }
    const std::filesystem::file_status status = std::filesystem::status(target, error);
    const bool folder = std::filesystem::is_directory(status);
    // A link leading outside is reported if it names a folder or has a book's name; others are
    // dropped without mention.
    if (!isWithin(target, within_)) {
      if (folder) {
        passOver(path, "it is a symbolic link to the folder " + target.string() + ", outside " +
                           root_.string() +
                           "; name that folder on the command line to add its books");
      } else if (isBookFileName(path, endings_)) {
        passOver(path, "it is a symbolic link to " + target.string() + ", outside " +
                           root_.string() + "; name it on the command line to add it");
      }
      return;
    }
    if (folder) return;
    // The link's own name decides, not its target's: "a.fb2" leading to "data.bin" is taken as a
    // book, while "notes" leading to "b.fb2" is listed as skipped.
    if (!isBookFileName(path, endings_)) {
      if (std::filesystem::is_regular_file(status)) skip(path);
      return;
    }
    if (std::filesystem::is_regular_file(status)) {
      books_.push_back(path);
    } else {
      passOver(path,
               "it is a symbolic link to " + common::describePath(target).what + ", not to a file");
    }
  }

  void skip(const std::filesystem::path& path) {
    const std::optional<FileKind> kind = fileKindOf(path);
    skipped_.push_back(
        {path.lexically_relative(root_).string(), kind ? whyPassedOver(*kind) : std::string()});
  }

  void passOver(const std::filesystem::path& path, const std::string& why) {
    passedOver_.push_back(path.string() + ": " + why);
  }

  std::filesystem::path root_;
  std::filesystem::path within_;  // the root's canonical path
  std::span<const std::string_view> endings_;
  BookFiles& found_;
  std::vector<std::filesystem::path> books_;
  std::vector<std::string> passedOver_;
  std::vector<SkippedFile> skipped_;
};

}  // namespace

bool isBookFileName(const std::filesystem::path& path, std::span<const std::string_view> endings) {
  // The extension keeps its dot and is the last one only: "Book.FB2" gives ".fb2" and "a.fb2.zip"
  // gives ".zip". The endings must thus be lowercase and start with a dot. A file named just
  // ".fb2" has no extension.
  const std::string extension = common::asciiLowered(path.extension().string());
  return std::find(endings.begin(), endings.end(), extension) != endings.end();
}

BookFiles bookFilesOf(const std::vector<std::filesystem::path>& paths,
                      std::span<const std::string_view> endings) {
  BookFiles found;
  for (const std::filesystem::path& path : paths) {
    std::error_code error;
    // This follows links, so a link to a folder is walked when the user names it. A path that
    // cannot be examined counts as no folder and stays in the list.
    if (std::filesystem::is_directory(path, error)) {
      FolderWalk(path, endings, found).run();
    } else {
      found.books.push_back(path);
    }
  }
  return found;
}

}  // namespace vexo::tools
