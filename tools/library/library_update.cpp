/*
 * Plans additions, replacements and removals for a library folder or a single container file, then
 * writes them together. Each container's plan is an ordered list of items, each either a record
 * kept from the index read at the start or a prepared book; planning edits only these lists, and
 * book numbers are counted along them. commit() stages and reads back a new file for each changed
 * container that keeps any bytes, then applies all replacements and removals. The lock is taken
 * before the containers are read and released by commit(), after which the update accepts no more
 * changes.
 */
#include "tools/library/library_update.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/cp1251.h"
#include "common/library_files.h"
#include "common/path_kinds.h"
#include "common/signal_cleanup.h"
#include "storage/book_container.h"
#include "tools/files/atomic_file.h"
#include "tools/files/file_kind.h"
#include "tools/library/change_record.h"
#include "tools/library/library_books.h"
#include "tools/library/library_lock.h"

namespace vexo::tools {
namespace {

constexpr std::uint64_t kLargestContainer = 0xFFFFFFFFu;  // the reader's offsets are 32-bit

std::string quotedId(const std::string& id) { return "'" + common::utf8FromCp1251(id) + "'"; }

// One decimal, 1048576 bytes to the MiB: 1572864 gives "1.5 MiB".
std::string mebibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// A bare name such as "1209.vbd" has an empty parent path, which canonical() could not resolve;
// "." stands for it.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? "." : path.parent_path();
}

// container is the library's name for the file, while folder and name say what is removed; through
// a link the two differ. The folder is made canonical so that the step means the same from another
// working directory. A file without an identity leaves the step's identity as constructed.
ChangeStep removalStep(const std::filesystem::path& container, const std::filesystem::path& file) {
  ChangeStep step;
  step.action = ChangeStep::Action::Remove;
  step.container = container.filename().string();
  step.folder = std::filesystem::canonical(folderOf(file));
  step.name = file.filename().string();
  if (const std::optional<FileIdentity> identity = identityOf(file)) step.identity = *identity;
  return step;
}

// An emptied container goes; through a link, the file it leads to goes (it holds the books) and
// then the link, which would lead to nothing.
std::vector<ChangeStep> removalSteps(const std::filesystem::path& container) {
  std::vector<ChangeStep> steps;
  std::error_code error;
  if (std::filesystem::is_symlink(container, error)) {
    const std::filesystem::path target = writtenPathOf(container);
    if (identityOf(target)) steps.push_back(removalStep(container, target));
  }
  steps.push_back(removalStep(container, container));
  return steps;
}

}  // namespace

// Computes the size without building the record. It must agree with what recordHeaderBytes and the
// stream add up to, because commit() compares the staged file with sizes planned from it. With a
// 4-byte size field, an id of 3 bytes, four lines of 5 and a stream of 100 make 4 + 4 + 100 + 24 =
// 132.
std::uint64_t recordSizeOf(const BookEntry& entry, std::uint64_t streamSize) {
  std::uint64_t size = entry.id.size() + 1 + kDataSizeFieldSize + streamSize;
  for (const std::string& line : entry.lines) size += line.size() + 1;
  return size;
}

LibraryUpdate::LibraryUpdate(std::vector<Container> containers, bool singleFile,
                             std::uint64_t containerTarget, std::unique_ptr<LibraryLock> lock)
    : containers_(std::move(containers)),
      stored_(booksOf(containers_)),
      singleFile_(singleFile),
      containerTarget_(containerTarget),
      lock_(std::move(lock)) {
  // The plan starts as what is on disk: each record kept, in its order. Items hold positions in
  // the index as read, so the index must stay unchanged while the plan is edited.
  for (Container& container : containers_) {
    for (std::size_t k = 0; k < container.index.records.size(); ++k)
      container.items.push_back({k, std::nullopt});
  }
}

LibraryBooks LibraryUpdate::booksOf(const std::vector<Container>& containers) {
  std::vector<LibraryContainer> read;
  for (const Container& container : containers) {
    // The id follows from the container's position. For a folder this is its real id, since
    // containerFilesOf lists consecutive ids from the first; a single file gets the first id
    // whatever its name. remove() of a shelved book reverses this sum to find the container again.
    const auto fileId = static_cast<std::int32_t>(kFirstContainerFileId + read.size());
    read.push_back({{fileId, container.path}, container.index});
  }
  return LibraryBooks(std::move(read));
}

// Defaulted here, where library_lock.h has made LibraryLock a complete type, as destroying a
// unique_ptr to it requires.
LibraryUpdate::LibraryUpdate(LibraryUpdate&&) noexcept = default;
LibraryUpdate& LibraryUpdate::operator=(LibraryUpdate&&) noexcept = default;
LibraryUpdate::~LibraryUpdate() = default;

LibraryUpdate LibraryUpdate::ofFolder(const std::filesystem::path& folder,
                                      std::uint64_t containerTarget) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw LibraryError(folder.string() + " is not a folder");
  auto lock = std::make_unique<LibraryLock>();
  // Taken before any container is read: it finishes what an interrupted run left, and keeps other
  // runs from changing the folder between this reading and the commit.
  lock->take(folder);
  std::vector<Container> containers;
  for (const common::NumberedFile& file : containerFilesOf(folder)) {
    // A container that is a link may lie in another folder, which has to be locked and settled too
    // before its index is read.
    lock->takeFoldersOf(file.path);
    Container container;
    container.path = file.path;
    container.index = readContainerIndex(container.path);
    containers.push_back(std::move(container));
  }
  return LibraryUpdate(std::move(containers), false, containerTarget, std::move(lock));
}

// A missing file is no error here: its index is empty and counts as clean, so a book can be added
// and commit() creates the container. The size target is the 32-bit limit itself, as there is no
// other container to move on to.
LibraryUpdate LibraryUpdate::ofContainer(const std::filesystem::path& path) {
  auto lock = std::make_unique<LibraryLock>();
  lock->takeFoldersOf(path);
  Container container;
  container.path = path;
  container.index = readContainerIndex(path);
  if (container.index.state == ContainerState::NotAFile) {
    throw LibraryError(path.string() + " is " + container.index.notAFile +
                       ", not a container file; name a container file or a library folder");
  }
  if (container.index.state == ContainerState::NotAContainer) {
    throw LibraryError(path.string() + " is not a book container: it does not begin with \"VBD1\"" +
                       whatItHolds(path) + "; name a container file or a library folder");
  }
  std::vector<Container> containers;
  containers.push_back(std::move(container));
  return LibraryUpdate(std::move(containers), true, kLargestContainer, std::move(lock));
}

LibraryUpdate LibraryUpdate::of(const std::filesystem::path& path, std::uint64_t containerTarget) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return ofFolder(path, containerTarget);
  // A path that does not exist is accepted only with the container extension; any other name is
  // more likely a folder not yet made, and must not become a container file.
  if (common::describePath(path).kind != common::PathKind::Missing ||
      path.extension() == common::kContainerExtension)
    return ofContainer(path);
  throw LibraryError(
      path.string() +
      " does not exist: create the library folder first (mkdir), or name a container "
      "file ending in .vbd");
}

std::uint64_t LibraryUpdate::itemSize(const Container& container, const Item& item) const {
  if (item.kept) {
    // Measured from where the record begins to where the next one does, so header and data are
    // both included. For a last record whose data is cut off, this counts just the bytes that are
    // in the file.
    return container.index.recordEnd(*item.kept) - container.index.records[*item.kept].recordOffset;
  }
  const PreparedBook& book = prepared_[*item.prepared];
  return recordSizeOf(book.entry, book.streamSize);
}

std::uint64_t LibraryUpdate::plannedSize(const Container& container) const {
  // The magic, the bytes after the last readable record, which stage() carries over, and the
  // planned items. In a file of 1000 bytes with a 4-byte magic and records ending at 990, removing
  // a record of 200 leaves 4 + 10 + 786 = 800. The min keeps the unsigned subtraction from
  // wrapping.
  std::uint64_t size =
      kContainerMagicSize +
      (container.index.fileSize - std::min(container.index.fileSize, container.index.recordsEnd));
  for (const Item& item : container.items) size += itemSize(container, item);
  return size;
}

std::string LibraryUpdate::itemId(const Container& container, const Item& item) const {
  return item.kept ? container.index.records[*item.kept].id : prepared_[*item.prepared].entry.id;
}

// Chooses among the books as read, not as planned, which is what remove() of a shelved book
// expects.
std::optional<ShelvedBook> LibraryUpdate::chosenShelved(const BookChoice& choice) const {
  return chosenShelvedBook(stored_, choice);
}

// Searches the plan, so books added earlier are found and removed ones are not. When an id occurs
// twice, the lowest-numbered book is given. The number holds only until the next change: once book
// 2 is removed, the former book 3 is book 2.
std::optional<BookPlace> LibraryUpdate::find(std::string_view id) const {
  std::int32_t number = 0;
  for (const Container& container : containers_) {
    for (const Item& item : container.items) {
      ++number;
      if (itemId(container, item) == id) return BookPlace{std::string(id), container.path, number};
    }
  }
  return std::nullopt;
}

std::optional<BookPlace> LibraryUpdate::bookNumber(std::int32_t number) const {
  std::int32_t k = 0;
  for (const Container& container : containers_) {
    for (const Item& item : container.items) {
      if (++k == number) return BookPlace{itemId(container, item), container.path, number};
    }
  }
  return std::nullopt;
}

std::int32_t LibraryUpdate::bookCount() const {
  std::int32_t count = 0;
  for (const Container& container : containers_)
    count += static_cast<std::int32_t>(container.items.size());
  return count;
}

std::string LibraryUpdate::describeFull(std::uint64_t recordSize) const {
  std::size_t unusable = 0;
  for (const Container& container : containers_) {
    // The same test by which chooseContainer passes a container over.
    if (!container.index.clean()) ++unusable;
  }
  std::string message = "the library in " + containers_.front().path.parent_path().string() +
                        " is full: a book of " + mebibytes(recordSize) + " fits in none of its " +
                        std::to_string(containers_.size()) + " containers (" +
                        containers_.front().path.filename().string() + " to " +
                        containers_.back().path.filename().string() + ", about " +
                        mebibytes(containerTarget_) + " each)";
  if (unusable > 0) {
    message += "; " + std::to_string(unusable) +
               " of them cannot take books because they are damaged or no containers (see vexobook "
               "verify)";
  }
  return message + ". Remove books with vexobook remove, or start another library folder.";
}

std::size_t LibraryUpdate::chooseContainer(std::uint64_t recordSize) const {
  if (singleFile_) {
    const Container& container = containers_.front();
    if (!container.index.clean()) {
      throw LibraryError(container.path.string() +
                         " ends in bytes that the reader cannot see as a book, so a book added "
                         "after them would be "
                         "lost; see vexobook verify");
    }
    // For a single file only the reader's 32-bit offsets set the limit; the sum is made in 64 bits
    // and cannot wrap.
    if (plannedSize(container) + recordSize > kLargestContainer) {
      throw LibraryError("adding the book would make " + container.path.string() +
                         " larger than 4 GiB");
    }
    return 0;
  }
  // Fill the last container in use, then the ones after it, then any earlier one with room, so
  // that new books come last in the library as long as they can.
  std::size_t last = 0;
  // Stays 0 when the library holds no books, so filling then starts at the first container.
  for (std::size_t c = 0; c < containers_.size(); ++c) {
    if (!containers_[c].items.empty()) last = c;
  }
  for (std::size_t step = 0; step < containers_.size(); ++step) {
    // Wraps round: with 21 containers and the last books in position 19, the order is 19, 20, 0, 1
    // and so on to 18.
    const std::size_t c = (last + step) % containers_.size();
    const Container& container = containers_[c];
    if (!container.index.clean()) continue;
    const std::uint64_t size = plannedSize(container);
    if (size + recordSize > kLargestContainer) continue;
    // An empty container takes a book of any size up to the hard limit, or one larger than the
    // target would fit nowhere. With a target of 10 MiB, a book of 12 MiB gets an empty container,
    // while one of 2 MiB is not put into a container that already holds 9.
    if (container.items.empty() || size + recordSize <= containerTarget_) return c;
  }
  throw LibraryError(describeFull(recordSize));
}

void LibraryUpdate::add(PreparedBook book, bool replace) {
  // commit() resets the lock, so a null lock marks an update that is over.
  if (!lock_) throw std::logic_error("a library update changed after its commit");
  // Checked before the plan is touched, so a field that does not fit fails here and not while
  // commit() is staging.
  checkBookEntry(book.entry);
  const std::uint64_t recordSize = recordSizeOf(book.entry, book.streamSize);
  if (const std::optional<BookPlace> existing = find(book.entry.id)) {
    if (!replace) {
      throw LibraryError("the library already holds a book with the id " + quotedId(book.entry.id) +
                         " (book " + std::to_string(existing->number) + ", in " +
                         existing->container.filename().string() +
                         "); give --replace to replace it, or another --id");
    }
    std::int32_t number = 0;
    for (Container& container : containers_) {
      for (Item& item : container.items) {
        // Counts just as find() does, this time to reach the item itself. The new book takes the
        // old one's place and number, and the size target is not applied to it.
        if (++number != existing->number) continue;
        // The old item is part of the planned size, so the subtraction cannot go below zero:
        // putting 500 bytes in place of 300 in a container of 1000 plans 1200.
        const std::uint64_t size = plannedSize(container) - itemSize(container, item) + recordSize;
        if (size > kLargestContainer) {
          throw LibraryError("replacing the book would make " + container.path.string() +
                             " larger than 4 GiB");
        }
        prepared_.push_back(std::move(book));
        // If the replaced item was itself a prepared book, that book stays in prepared_ with no
        // item pointing to it. Taking it out would shift the indexes that other items hold.
        item = {std::nullopt, prepared_.size() - 1};
        container.changed = true;
        return;
      }
    }
  }
  // Throws when there is no room, and so runs before prepared_ grows: a refused book leaves the
  // plan as it was.
  const std::size_t c = chooseContainer(recordSize);
  prepared_.push_back(std::move(book));
  containers_[c].items.push_back({std::nullopt, prepared_.size() - 1});
  containers_[c].changed = true;
}

// Goes by the number alone, counted in the plan as it stands now. Each removal moves the later
// books down by one, so several places looked up beforehand have to be removed from the highest
// number down.
void LibraryUpdate::remove(const BookPlace& book) {
  if (!lock_) throw std::logic_error("a library update changed after its commit");
  std::int32_t number = 0;
  for (Container& container : containers_) {
    for (auto it = container.items.begin(); it != container.items.end(); ++it) {
      if (++number != book.number) continue;
      // erase() invalidates the iterator, so the loop must not go on.
      container.items.erase(it);
      container.changed = true;
      return;
    }
  }
  throw LibraryError("there is no book " + std::to_string(book.number));
}

// Removes a run of count books, first being a position from 0 in the list as read. Because the
// records are looked up by their stored positions, earlier changes to the plan do not shift them.
void LibraryUpdate::remove(const ShelvedBook& book) {
  if (!lock_) throw std::logic_error("a library update changed after its commit");
  planAllOrNone([&] {
    for (std::size_t k = 0; k < book.count; ++k) {
      const LibraryBook& stored = stored_.books().at(book.first + k);
      Container& container =
          containers_.at(static_cast<std::size_t>(stored.fileId - kFirstContainerFileId));
      const auto record = static_cast<std::size_t>(stored.numberInContainer - 1);
      // A prepared item has no kept record and never matches, so a stored book that was replaced
      // counts as gone too.
      const auto item = std::find_if(container.items.begin(), container.items.end(),
                                     [record](const Item& it) { return it.kept == record; });
      if (item == container.items.end()) {
        // Thrown inside planAllOrNone, which puts back the books of the run that were already
        // erased.
        throw std::logic_error("book " + std::to_string(stored.number) +
                               " of the library as read is planned away already");
      }
      container.items.erase(item);
      container.changed = true;
    }
  });
}

// Copies the item lists and changed flags before running the changes and restores them on any
// exception, which is then passed on. Paths and indexes need no copy, since planning does not
// touch them.
void LibraryUpdate::planAllOrNone(const std::function<void()>& changes) {
  std::vector<std::vector<Item>> items;
  std::vector<bool> changed;
  for (const Container& container : containers_) {
    items.push_back(container.items);
    changed.push_back(container.changed);
  }
  const std::size_t prepared = prepared_.size();
  try {
    changes();
  } catch (...) {
    for (std::size_t c = 0; c < containers_.size(); ++c) {
      containers_[c].items = std::move(items[c]);
      containers_[c].changed = changed[c];
    }
    // Planning only appends to prepared_, so cutting it to its old length drops just the books the
    // failed changes added.
    prepared_.resize(prepared);
    throw;
  }
}

void LibraryUpdate::stage(const Container& container, StagedFile& file) const {
  file.write(std::span(kContainerMagic));
  for (const Item& item : container.items) {
    if (item.kept) {
      const ContainerRecord& record = container.index.records[*item.kept];
      // Kept records are copied byte for byte from the old container, which is still in place:
      // commit() replaces nothing until all new files are staged.
      file.copyFrom(container.path, record.recordOffset,
                    container.index.recordEnd(*item.kept) - record.recordOffset);
      continue;
    }
    const PreparedBook& book = prepared_[*item.prepared];
    file.write(recordHeaderBytes(book.entry, book.streamSize));
    file.copyFrom(book.streamFile, book.streamOffset, book.streamSize);
  }
  // Bytes the reader cannot see stay where they were: after the records.
  if (container.index.recordsEnd < container.index.fileSize) {
    file.copyFrom(container.path, container.index.recordsEnd,
                  container.index.fileSize - container.index.recordsEnd);
  }
}

std::vector<BookPlace> LibraryUpdate::commit() {
  if (!lock_) throw std::logic_error("a library update committed twice");
  std::vector<std::unique_ptr<StagedFile>> staged;
  std::vector<ChangeStep> steps;
  for (const Container& container : containers_) {
    if (!container.changed) continue;
    // An emptied container in a folder is removed, unless it has bytes the reader cannot see,
    // which must survive. A container named as a single file stays, down to its magic alone.
    const bool keepsBytes =
        !container.items.empty() || container.index.recordsEnd < container.index.fileSize;
    if (!keepsBytes && !singleFile_) {
      // A book added to a container that has no file and then removed again leaves it marked as
      // changed, with nothing on disk to remove.
      if (container.index.state != ContainerState::Missing) {
        for (ChangeStep& step : removalSteps(container.path)) steps.push_back(std::move(step));
      }
      continue;
    }
    auto file = std::make_unique<StagedFile>(container.path);
    stage(container, *file);
    file->seal();
    // Read back as the reader would, before anything is replaced.
    const ContainerIndex check = readContainerIndex(file->temporaryPath());
    // Compares the count, the total size and, below, the ids in order; the books' data is not
    // compared. The loop tests same first, so records is never indexed when the counts differ.
    bool same = check.state == ContainerState::Container &&
                check.records.size() == container.items.size() &&
                check.fileSize == plannedSize(container);
    for (std::size_t k = 0; same && k < container.items.size(); ++k) {
      same = check.records[k].id == itemId(container, container.items[k]);
    }
    if (!same)
      throw std::runtime_error("the new " + container.path.string() +
                               " does not read back as written");
    if (onStaged_) onStaged_(file->temporaryPath());
    ChangeStep step;
    step.container = container.path.filename().string();
    // Taken from the staged file's target, not from the container's path: for a link, the file to
    // be replaced lies where the link leads.
    step.folder = std::filesystem::canonical(folderOf(file->target()));
    step.name = file->target().filename().string();
    step.staged = file->temporaryPath().filename().string();
    // Replacements first, so that a book moved between containers is never in neither.
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(staged.size()), std::move(step));
    staged.push_back(std::move(file));
  }
  {
    // Ctrl-C waits until the change is all in, or recorded for the next run to finish.
    const common::SignalHold hold;
    // A lone step with a staged file is a replacement; a lone step without one is a removal.
    if (steps.size() == 1 && !staged.empty()) {
      // One rename is all or nothing by itself.
      staged.front()->commit();
      if (onReplaced_) onReplaced_(staged.front()->target());
    } else if (steps.size() == 1) {
      const std::filesystem::path path = steps.front().path();
      // A file that is already gone is the result wanted, so ENOENT counts as done.
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw std::runtime_error("cannot remove the emptied " + path.string() + ": " +
                                 std::strerror(errno));
      }
      syncFolderOf(path);
      if (onReplaced_) onReplaced_(path);
    } else if (!steps.empty()) {
      // Two or more steps cannot happen as one, so they are written down before the first is
      // taken. If the run dies after that, the next one to take this folder finds the record and
      // finishes it.
      const ChangeRecord record(std::filesystem::canonical(folderOf(containers_.front().path)),
                                std::move(steps));
      record.write();
      for (const std::unique_ptr<StagedFile>& file : staged) file->handOver();
      if (onRecorded_) onRecorded_();
      record.finish([this](const ChangeStep& step) {
        if (onReplaced_) onReplaced_(step.path());
      });
    }
  }

  // In the order the books were added, not in library order. A book that was added and then
  // removed or replaced before the commit keeps its entry as constructed, since no item refers to
  // it.
  std::vector<BookPlace> places(prepared_.size());
  std::int32_t number = 0;
  for (Container& container : containers_) {
    for (const Item& item : container.items) {
      // Kept books are counted as well, so the numbers are those a new scan of the library gives.
      ++number;
      if (item.prepared)
        places[*item.prepared] = {prepared_[*item.prepared].entry.id, container.path, number};
    }
    container.changed = false;
  }
  // Released only when all steps are done; a commit that throws earlier still holds the folders.
  lock_.reset();
  return places;
}

}  // namespace vexo::tools
