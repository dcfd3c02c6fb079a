// Changes to a library: books added, replaced and removed across the folder's 21 containers
// (1209.vbd to 121d.vbd), or within one container file. Changes are planned first and written
// at commit: every container that changes is staged whole beside the old one and checked, and
// only when all are ready are they renamed into place, so a failure before that leaves the
// folder exactly as it was. A change of several files is recorded before its first rename
// (tools/change_record.h), so that a crash or a power cut between two renames leaves a change that
// the next run finishes: the library is seen wholly old or wholly new.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/library/book_choice.h"
#include "tools/library/book_parts.h"
#include "tools/library/container_index.h"
#include "tools/library/container_writer.h"
#include "tools/library/library_books.h"

namespace vexo::tools {

class LibraryLock;

// New books go to a container until it holds about this much, then to the next.
inline constexpr std::uint64_t kDefaultContainerTarget = std::uint64_t{4} << 20;

// A book ready to be stored: its header and its LZHUF stream, kept in a file with others.
struct PreparedBook {
  BookEntry entry;
  std::filesystem::path streamFile;
  std::uint64_t streamOffset = 0;
  std::uint32_t streamSize = 0;
};

// What cannot be done to the library as it stands: an id taken, no room, a damaged container.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a book is, or will be after the commit.
struct BookPlace {
  std::string id;  // code page 1251
  std::filesystem::path container;
  std::int32_t number;  // in the scan's order across the library, from 1
};

class LibraryUpdate {
 public:
  // A library folder, which must exist. Throws LibraryError when another run is changing it, or
  // the folder that one of its containers' symbolic links leads to: the folders written are
  // locked until the commit or the end of the update. Taking a folder's lock finishes the change
  // that an interrupted run recorded in it, and removes the staged containers a killed run left.
  static LibraryUpdate ofFolder(const std::filesystem::path& folder,
                                std::uint64_t containerTarget = kDefaultContainerTarget);
  // One container file, created at commit when it does not exist; a file that is no container
  // is refused.
  static LibraryUpdate ofContainer(const std::filesystem::path& container);
  // A folder when `path` is one; a container when it is a file or a name ending in ".vbd".
  static LibraryUpdate of(const std::filesystem::path& path,
                          std::uint64_t containerTarget = kDefaultContainerTarget);

  LibraryUpdate(LibraryUpdate&&) noexcept;
  LibraryUpdate& operator=(LibraryUpdate&&) noexcept;
  ~LibraryUpdate();

  // The library as this update read it, under its lock and before any planned change. Which
  // books a command names is decided from this alone, never from a scan of its own: another run
  // may have changed the library until the lock was taken.
  const LibraryBooks& stored() const { return stored_; }
  // The book a choice names in stored(), with all its parts when it is stored as parts.
  std::optional<ShelvedBook> chosenShelved(const BookChoice& choice) const;

  // The first book with this id, as the library will be after the commit.
  std::optional<BookPlace> find(std::string_view id) const;
  std::optional<BookPlace> bookNumber(std::int32_t number) const;
  std::int32_t bookCount() const;

  // Plans a book. With `replace`, a book of the same id is replaced where it stands; without
  // it the id must be new. Throws LibraryError when the id is taken or no container has room.
  void add(PreparedBook book, bool replace);
  // Plans the removal of a book. Throws LibraryError when there is no such book.
  void remove(const BookPlace& book);
  // Plans the removal of a book of stored(), with every part of it, all or none. Throws
  // std::logic_error when the plan has removed or replaced one of them already.
  void remove(const ShelvedBook& book);
  // Plans the changes `changes` makes with add and remove all or none: when it throws, the plan
  // is as it was before, and the exception goes on (the parts of a book are added so).
  void planAllOrNone(const std::function<void()>& changes);

  // Stages, checks and renames into place every container that changes; containers left
  // without books are removed (a single container file stays, empty). Returns the new books'
  // places, in the order they were added, and lets go of the folder: the update is spent. Throws,
  // leaving the library as it was, when any file cannot be written; throws UnfinishedChange when
  // the change was begun but a rename or removal failed even when tried again, what is left of it
  // recorded for the next run to finish. The caught signals (Ctrl-C) wait while the containers
  // are renamed, and take their course once all are in place.
  std::vector<BookPlace> commit();

  // Called after each staged container is complete, before any is renamed; for fault tests.
  void onStaged(std::function<void(const std::filesystem::path& staged)> hook) {
    onStaged_ = std::move(hook);
  }
  // Called once a change of several files is recorded, before its first step: for fault tests,
  // and for what an interrupted command says.
  void onRecorded(std::function<void()> hook) { onRecorded_ = std::move(hook); }
  // Called after each container is renamed into place or removed: for fault tests, and for what
  // an interrupted command says.
  void onReplaced(std::function<void(const std::filesystem::path& container)> hook) {
    onReplaced_ = std::move(hook);
  }

 private:
  struct Item {
    std::optional<std::size_t> kept;      // a record of the old container
    std::optional<std::size_t> prepared;  // or a book in prepared_
  };
  struct Container {
    std::filesystem::path path;
    ContainerIndex index;
    std::vector<Item> items;
    bool changed = false;
  };

  LibraryUpdate(std::vector<Container> containers, bool singleFile, std::uint64_t containerTarget,
                std::unique_ptr<LibraryLock> lock);

  static LibraryBooks booksOf(const std::vector<Container>& containers);
  std::uint64_t itemSize(const Container& container, const Item& item) const;
  std::uint64_t plannedSize(const Container& container) const;
  std::string itemId(const Container& container, const Item& item) const;
  std::size_t chooseContainer(std::uint64_t recordSize) const;
  void stage(const Container& container, class StagedFile& file) const;
  std::string describeFull(std::uint64_t recordSize) const;

  std::vector<Container> containers_;
  LibraryBooks stored_;
  std::vector<PreparedBook> prepared_;
  bool singleFile_;
  std::uint64_t containerTarget_;
  std::unique_ptr<LibraryLock> lock_;
  std::function<void(const std::filesystem::path&)> onStaged_;
  std::function<void()> onRecorded_;
  std::function<void(const std::filesystem::path&)> onReplaced_;
};

// The size of the record of a book with this header and stream.
std::uint64_t recordSizeOf(const BookEntry& entry, std::uint64_t streamSize);

}  // namespace vexo::tools
