/*
 * Finds the books of a library folder or of one container file and answers lookups by number or
 * id. The constructor first has interrupted changes finished, then indexes the containers in id
 * order and flattens their records into one numbered list. Lookups work on that list alone; only
 * the announced text size goes back to the container file, at the offset the index gave.
 */
#include "tools/library/library_books.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "common/library_files.h"
#include "common/little_endian.h"
#include "common/path_kinds.h"
#include "storage/book_container.h"
#include "tools/files/file_kind.h"
#include "tools/library/library_lock.h"

namespace vexo::tools {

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
      // The number runs on across containers while k starts again in each: after a container of 2
      // books, the second record of the next is book 4 and number 2 in its container. Only a
      // container's last record can be cut off, because the scan stops there.
      books.push_back({static_cast<std::int32_t>(books.size() + 1),
                       static_cast<std::int32_t>(k + 1), container.file.fileId, container.file.path,
                       record.id, record.lines, record.dataOffset, record.dataSize,
                       index.lastDataCutOff && k + 1 == index.records.size()});
    }
  }
  return books;
}

LibraryBooks::LibraryBooks(const std::filesystem::path& folderOrContainer) {
  std::error_code error;
  const bool folder = std::filesystem::is_directory(folderOrContainer, error);
  // A folder is no regular file either, so the folder flag keeps it from being refused here.
  if (const common::PathDescription kind = common::describePath(folderOrContainer);
      kind.kind == common::PathKind::Missing) {
    throw std::runtime_error(folderOrContainer.string() + " does not exist");
  } else if (!folder && kind.kind == common::PathKind::Other) {
    throw std::runtime_error(folderOrContainer.string() + " is " + kind.what +
                             ", not a container file");
  }
  // Must come before the indexes are read: finishing a change can replace or remove containers,
  // and offsets read earlier would then be stale.
  finishInterruptedChanges(folderOrContainer);
  const std::vector<common::NumberedFile> files =
      folder ? containerFilesOf(folderOrContainer)
             : std::vector<common::NumberedFile>{{kFirstContainerFileId, folderOrContainer}};
  for (const common::NumberedFile& file : files) {
    containers_.push_back({file, readContainerIndex(file.path)});
  }
  // Only a file named by itself has to be a container. In a folder, a missing or foreign file just
  // adds no books.
  if (!folder && containers_.front().index.state != ContainerState::Container) {
    throw std::runtime_error(folderOrContainer.string() +
                             " is not a book container: it does not begin with \"VBD1\"" +
                             whatItHolds(folderOrContainer));
  }
  books_ = numberBooks(containers_);
}

// containers_ is declared before books_, so it is filled by the time numberBooks reads it.
LibraryBooks::LibraryBooks(std::vector<LibraryContainer> containers)
    : containers_(std::move(containers)), books_(numberBooks(containers_)) {}

std::vector<common::NumberedFile> LibraryBooks::containerFiles() const {
  std::vector<common::NumberedFile> files;
  for (const LibraryContainer& container : containers_) files.push_back(container.file);
  return files;
}

std::optional<LibraryBook> LibraryBooks::byNumber(std::int32_t number) const {
  // Number 0 would pass the size test, and the subtraction below would then index far outside the
  // list.
  if (number < 1 || static_cast<std::size_t>(number) > books_.size()) return std::nullopt;
  return books_[static_cast<std::size_t>(number - 1)];
}

std::optional<LibraryBook> LibraryBooks::byId(std::string_view id) const {
  for (const LibraryBook& book : books_) {
    if (book.id == id) return book;
  }
  return std::nullopt;
}

std::optional<LibraryBook> LibraryBooks::chosen(const BookChoice& choice) const {
  // A number, when given, wins over the id.
  return choice.number ? byNumber(*choice.number) : byId(choice.id);
}

std::optional<std::uint32_t> announcedTextSize(const LibraryBook& book) {
  // Reading 4 bytes from a shorter stream would run into the next record.
  if (book.dataSize < 4) return std::nullopt;
  const int descriptor = common::openRegularFile(book.container);
  std::uint8_t header[4] = {};
  std::size_t got = 0;
  while (got < sizeof header) {
    const ssize_t count = ::pread(descriptor, header + got, sizeof header - got,
                                  static_cast<off_t>(book.dataOffset + got));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Saved first, since close() may change errno.
      const int cause = errno;
      ::close(descriptor);
      throw std::runtime_error("cannot read " + book.container.string() + ": " +
                               std::strerror(cause));
    }
    if (count == 0) break;
    got += static_cast<std::size_t>(count);
  }
  ::close(descriptor);
  // The file ended inside the 4 bytes, as it can for a book whose data is cut off.
  if (got != sizeof header) return std::nullopt;
  return common::loadLe32(header);
}

}  // namespace vexo::tools
