/*
 * Reads the containers of a library folder, or a single container file, into one list of books
 * numbered across them all, and looks books up by number or id. The LibraryBooks constructor does
 * this once: it checks the path, finishes interrupted changes, reads the index of each container
 * and numbers the books last, so lookups need memory alone. announcedTextSize goes back to the
 * container, at the offset found then. outputOverLibraryFile returns the error message for an
 * output path that would land on one of the library's own files.
 */
#include "tools/library_books.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/library_files.h"
#include "common/little_endian.h"
#include "common/path_kinds.h"
#include "storage/book_container.h"
#include "tools/file_kind.h"
#include "tools/library_lock.h"

namespace vexo::tools {

// The disk is not looked at, so a container that does not exist is listed too. The ascending ids
// fix the order in which books are numbered.
std::vector<common::NumberedFile> containerFilesOf(const std::filesystem::path& folder) {
  std::vector<common::NumberedFile> files;
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    files.push_back({fileId, folder / common::numberedFileName(fileId)});
  }
  return files;
}

std::vector<LibraryBook> numberBooks(const std::vector<LibraryContainer>& containers) {
  std::vector<LibraryBook> books;
  for (const LibraryContainer& container : containers) {
    const ContainerIndex& index = container.index;
    for (std::size_t k = 0; k < index.records.size(); ++k) {
      const ContainerRecord& record = index.records[k];
      // books.size() is read before the push, so numbering starts at 1 and runs on across
      // containers, while k restarts: after a container of 3 records, the next one's first record
      // is book 4 at place 1. Only a container's last record can be marked as cut off.
      books.push_back({static_cast<std::int32_t>(books.size() + 1),
                       static_cast<std::int32_t>(k + 1), container.file.fileId, container.file.path,
                       record.id, record.lines, record.dataOffset, record.dataSize,
                       index.lastDataCutOff && k + 1 == index.records.size()});
    }
  }
  return books;
}

namespace {

// Whether `file` is, or would become, one of the library's own files.
bool isFileOfLibrary(const std::filesystem::path& folderOrContainer,
                     const std::filesystem::path& file) {
  std::error_code error;
  // The error_code overloads turn a path that does not exist into false instead of an exception.
  if (std::filesystem::equivalent(folderOrContainer, file, error)) return true;
  if (!std::filesystem::is_directory(folderOrContainer, error)) return false;
  std::vector<std::filesystem::path> own{folderOrContainer / common::kStateFileName};
  for (const common::NumberedFile& container : containerFilesOf(folderOrContainer))
    own.push_back(container.path);
  // A bare file name has an empty parent path and means the current directory.
  const std::filesystem::path parent =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const bool inFolder = std::filesystem::equivalent(parent, folderOrContainer, error);
  // A file that exists is matched by identity, which sees through links and other spellings of the
  // path. One not yet created has no identity, so its name within the folder decides.
  for (const std::filesystem::path& path : own) {
    if (std::filesystem::equivalent(path, file, error)) return true;
    if (inFolder && path.filename() == file.filename()) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> outputOverLibraryFile(const std::string& option,
                                                 const std::string& output,
                                                 const std::filesystem::path& folderOrContainer) {
  if (output.empty() || output == "-" || !isFileOfLibrary(folderOrContainer, output))
    return std::nullopt;
  return option + " " + output + " is a file of the library " + folderOrContainer.string() +
         ": writing there would replace it; give another file";
}

LibraryBooks::LibraryBooks(const std::filesystem::path& folderOrContainer) {
  std::error_code error;
  const bool folder = std::filesystem::is_directory(folderOrContainer, error);
  if (const common::PathDescription kind = common::describePath(folderOrContainer);
      kind.kind == common::PathKind::Missing) {
    throw std::runtime_error(folderOrContainer.string() + " does not exist");
  } else if (!folder && kind.kind == common::PathKind::Other) {
    throw std::runtime_error(folderOrContainer.string() + " is " + kind.what +
                             ", not a container file");
  }
  // This must come before the indexes are read: finishing a change can replace containers, and
  // offsets read earlier would then point into the old files.
  finishInterruptedChanges(folderOrContainer);
  // A single file gets the first container's id whatever its name, so the rest handles one list in
  // both cases.
  const std::vector<common::NumberedFile> files =
      folder ? containerFilesOf(folderOrContainer)
             : std::vector<common::NumberedFile>{{kFirstContainerFileId, folderOrContainer}};
  for (const common::NumberedFile& file : files) {
    containers_.push_back({file, readContainerIndex(file.path)});
  }
  // Only a file given by itself has to be a container; within a folder, other states are accepted.
  if (!folder && containers_.front().index.state != ContainerState::Container) {
    throw std::runtime_error(folderOrContainer.string() +
                             " is not a book container: it does not begin with \"VBD1\"" +
                             whatItHolds(folderOrContainer));
  }
  books_ = numberBooks(containers_);
}

std::vector<common::NumberedFile> LibraryBooks::containerFiles() const {
  std::vector<common::NumberedFile> files;
  for (const LibraryContainer& container : containers_) files.push_back(container.file);
  return files;
}

std::optional<LibraryBook> LibraryBooks::byNumber(std::int32_t number) const {
  // Zero must be refused here, since it would become index -1. With 5 books, number 5 gives index
  // 4 and number 6 gives nothing.
  if (number < 1 || static_cast<std::size_t>(number) > books_.size()) return std::nullopt;
  return books_[static_cast<std::size_t>(number - 1)];
}

std::optional<LibraryBook> LibraryBooks::byId(std::string_view id) const {
  // When several books share an id, the one with the lowest number is returned.
  for (const LibraryBook& book : books_) {
    if (book.id == id) return book;
  }
  return std::nullopt;
}

std::optional<LibraryBook> LibraryBooks::chosen(const BookChoice& choice) const {
  return choice.number ? byNumber(*choice.number) : byId(choice.id);
}

std::optional<std::uint32_t> announcedTextSize(const LibraryBook& book) {
  if (book.dataSize < 4) return std::nullopt;
  std::ifstream in(book.container, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(book.dataOffset));
  std::uint8_t header[4] = {};
  in.read(reinterpret_cast<char*>(header), 4);
  // A failed open or seek needs no test of its own: the read then delivers nothing and the count
  // is 0. The size returned is the stream's own claim, not checked by decoding.
  if (in.gcount() != 4) return std::nullopt;
  return common::loadLe32(header);
}

}  // namespace vexo::tools
