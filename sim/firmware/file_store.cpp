/*
 * Serves the handheld's numbered files from disk or, after keepInMemory, from shared byte vectors
 * keyed by path. Each open, read and write first asks the fault plan what may happen and then acts
 * on the answer. Handles opened for reading on disk go through a read-ahead buffer, while updating
 * handles use their stream directly, so that the stream's position is the handheld's own. Writes
 * can be logged, and replayWrites rebuilds a file from such a log as if it had stopped partway.
 * The first stream error is kept in readError_ and later ones do not replace it.
 */
#include "sim/firmware/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/library_files.h"

namespace vexo::sim {
namespace {

// The read-ahead buffer starts at 4 KiB and doubles with each refill up to 64 KiB, so a short look
// at a file stays cheap and a long read needs few calls.
constexpr std::size_t kFirstReadAhead = std::size_t{4} << 10;
constexpr std::size_t kMaxReadAhead = std::size_t{64} << 10;

// The handheld's files are regular files. Anything else put in their place (a FIFO, a device)
// would block the open or never end, so it is taken for no file; the check is made on what was
// opened, not on the name before. A file opened to be updated (the state store) is never reached
// through a symbolic link, which would have the handheld write into whatever file it names; the
// containers, only read, may be links to containers kept elsewhere.
std::FILE* openRegularFile(const std::filesystem::path& path, bool update) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end. There is no O_TRUNC, so an
  // updated file keeps its bytes.
  const int flags = (update ? O_RDWR | O_CREAT | O_NOFOLLOW : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
  const int descriptor = ::open(path.c_str(), flags, 0644);
  if (descriptor < 0) return nullptr;
  struct stat status {};
  std::FILE* stream = nullptr;
  // Once the file is known to be regular, the flag that was needed only for the open is taken off
  // again.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) == 0)
    stream = ::fdopen(descriptor, update ? "r+b" : "rb");
  // A successful fdopen hands the descriptor to the stream, which closes it with fclose; only
  // without a stream must it be closed here.
  if (!stream) ::close(descriptor);
  return stream;
}

}  // namespace

// Applies the log to the old contents until cut bytes have been written, which may end in the
// middle of a record: with records of 4 and 6 bytes, a cut of 7 writes the first and 3 bytes of
// the second. Every record is taken as a write to this one file, whatever its file id, so the log
// should hold no other file's writes.
std::vector<std::uint8_t> replayWrites(std::span<const std::uint8_t> before,
                                       const std::vector<WriteRecord>& log, std::size_t cut) {
  std::vector<std::uint8_t> file(before.begin(), before.end());
  for (const WriteRecord& write : log) {
    if (cut == 0) break;
    const std::size_t count = std::min(cut, write.bytes.size());
    // Only the bytes really replayed extend the file; a gap before them is filled with zeros.
    if (file.size() < write.offset + count) file.resize(write.offset + count, 0);
    std::copy_n(write.bytes.begin(), count,
                file.begin() + static_cast<std::ptrdiff_t>(write.offset));
    cut -= count;
  }
  return file;
}

// The total is the cut from which replayWrites applies the whole log; smaller cuts stop earlier.
std::size_t loggedBytes(const std::vector<WriteRecord>& log) {
  std::size_t total = 0;
  for (const WriteRecord& write : log) total += write.bytes.size();
  return total;
}

FileStore::FileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

FileStore::~FileStore() { closeAll(); }

std::filesystem::path FileStore::pathOf(std::int32_t fileId) const {
  // Mapped paths come first, so even a negative id names a file once it is mapped.
  if (auto it = mapped_.find(fileId); it != mapped_.end()) return it->second;
  if (fileId < 0) return {};
  if (fileId == kStateFileId) return folder_ / common::kStateFileName;
  return folder_ / common::numberedFileName(fileId);
}

void FileStore::mapFile(std::int32_t fileId, std::filesystem::path path) {
  mapped_[fileId] = std::move(path);
}

void FileStore::keepInMemory() {
  // Handles opened before the switch are closed, so none is left on a disk file. The memory starts
  // empty: files on disk are not copied in, and a second call forgets what was stored since the
  // first.
  closeAll();
  inMemory_ = true;
  memoryFiles_.clear();
}

std::optional<std::vector<std::uint8_t>> FileStore::contents(std::int32_t fileId) const {
  const std::filesystem::path path = pathOf(fileId);
  if (path.empty()) return std::nullopt;
  if (inMemory_) {
    auto it = memoryFiles_.find(path);
    if (it == memoryFiles_.end()) return std::nullopt;
    // Returns a copy, which later writes do not change.
    return *it->second;
  }
  std::FILE* stream = openRegularFile(path, false);
  if (!stream) return std::nullopt;
  Bytes bytes;
  std::uint8_t buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(stream);
  return bytes;
}

void FileStore::setContents(std::int32_t fileId, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = pathOf(fileId);
  if (path.empty()) return;
  if (inMemory_) {
    // A new file: handles open on the old one keep what they had.
    memoryFiles_[path] = std::make_shared<Bytes>(bytes.begin(), bytes.end());
    return;
  }
  // The disk file is rewritten in place, so unlike in memory, a handle already open on it meets
  // the new bytes once its read-ahead is used up.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void FileStore::removeFile(std::int32_t fileId) {
  const std::filesystem::path path = pathOf(fileId);
  if (path.empty()) return;
  if (inMemory_) {
    // Drops only the map's share of the bytes. A handle still open on the file keeps them alive,
    // much as an open stream keeps a deleted disk file.
    memoryFiles_.erase(path);
    return;
  }
  // With an error code remove does not throw, and a file that is already gone is no problem.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

void FileStore::apply(const FileChange& change) {
  if (change.contents) {
    setContents(change.fileId, *change.contents);
  } else {
    removeFile(change.fileId);
  }
}

HostWord FileStore::open(std::int32_t fileId, std::int32_t mode) {
  // Failed opens and opens of missing files are counted as well.
  ++openCounts_[fileId];
  const FaultPlan::OpenOutcome outcome = faults_.onOpen(fileId);
  // The changes must come before the file is looked up, so that this very open already sees the
  // new contents or finds the file gone.
  for (const FileChange& change : outcome.changes) apply(change);

  const std::filesystem::path path = pathOf(fileId);
  OpenFile file;
  file.fileId = fileId;
  // A failing open skips the whole block, so update mode does not create the file either. The
  // handle is still given out, with nothing behind it.
  if (!path.empty() && !outcome.fails) {
    const bool update = mode == 8;
    if (inMemory_) {
      auto it = memoryFiles_.find(path);
      if (it == memoryFiles_.end() && update) {
        it = memoryFiles_.emplace(path, std::make_shared<Bytes>()).first;
      }
      // The bytes are shared and not copied: two handles on one file see each other's writes, but
      // each has its own position.
      if (it != memoryFiles_.end()) file.memory = it->second;
      file.writable = update && file.memory != nullptr;
    } else if (update) {
      file.stream = openRegularFile(path, true);
      file.writable = file.stream != nullptr;
    } else {
      file.stream = openRegularFile(path, false);
    }
  }
  const HostWord handle = nextHandle_++;
  handles_[handle] = std::move(file);
  return handle;
}

std::uint64_t FileStore::sizeOf(const OpenFile& file) const {
  if (file.memory) return file.memory->size();
  if (!file.stream) return 0;
  const long here = std::ftell(file.stream);
  // A stream tells its size only by going to the end, so the old position is noted first and
  // restored afterwards. The seeks also do a second job: C demands a repositioning between a read
  // and a write on the same stream, and write() always comes through here first.
  const bool moved = here >= 0 && std::fseek(file.stream, 0, SEEK_END) == 0;
  const long end = moved ? std::ftell(file.stream) : -1;
  if (!moved || end < 0 || std::fseek(file.stream, here, SEEK_SET) != 0) {
    noteSeekError(file);
    return 0;
  }
  return static_cast<std::uint64_t>(end);
}

// For a stream this is where the stream itself stands. On a reading handle that would be past the
// bytes still held, but write() asks only for updating handles, which hold none.
std::uint64_t FileStore::positionOf(const OpenFile& file) const {
  if (file.memory) return file.position;
  if (!file.stream) return 0;
  const long here = std::ftell(file.stream);
  return here < 0 ? 0 : static_cast<std::uint64_t>(here);
}

std::int32_t FileStore::read(HostWord handle, std::span<std::uint8_t> buffer) {
  OpenFile* file = fileOf(handle);
  if (!file || buffer.empty()) return 0;
  if (!file->stream && !file->memory) return 0;
  // The plan is asked only when there is something to read from, so empty buffers and handles
  // without a file do not count as reads.
  const std::size_t wanted = faults_.onRead(file->fileId, buffer.size());
  if (wanted == 0) return 0;
  if (file->stream) {
    // Reading ahead here would move the stream beyond the handheld's position, and the next write
    // would land in the wrong place.
    if (file->writable) {
      const std::size_t got = std::fread(buffer.data(), 1, wanted, file->stream);
      noteReadError(*file);
      return static_cast<std::int32_t>(got);
    }
    ReadAhead& ahead = file->ahead;
    if (wanted <= ahead.end - ahead.next) {  // the common case: all of it is held
      std::memcpy(buffer.data(), ahead.bytes.get() + ahead.next, wanted);
      ahead.next += wanted;
      return static_cast<std::int32_t>(wanted);
    }
    const std::size_t got = readAhead(*file, buffer.first(wanted));
    noteReadError(*file);
    return static_cast<std::int32_t>(got);
  }
  const Bytes& bytes = *file->memory;
  // A seek may have gone past the end; without this check the subtraction below would wrap round.
  if (file->position >= bytes.size()) return 0;
  const std::size_t count = std::min<std::uint64_t>(wanted, bytes.size() - file->position);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(file->position), count, buffer.begin());
  file->position += count;
  return static_cast<std::int32_t>(count);
}

// Delivers what is held, then refills until the buffer is full or the file ends. Between calls,
// offset is the file position of the first held byte, next is the index of the next one to deliver
// and end is how many are held, so the stream stands at offset + end. With 100 bytes left and 300
// wanted, the first round copies 100 and the round after the refill copies 200.
std::size_t FileStore::readAhead(OpenFile& file, std::span<std::uint8_t> buffer) {
  ReadAhead& ahead = file.ahead;
  std::size_t delivered = 0;
  for (;;) {
    const std::size_t count = std::min(ahead.end - ahead.next, buffer.size() - delivered);
    if (count > 0) std::memcpy(buffer.data() + delivered, ahead.bytes.get() + ahead.next, count);
    ahead.next += count;
    delivered += count;
    if (delivered == buffer.size()) return delivered;
    // Everything held is used up here, so the next buffer starts where the stream stands.
    ahead.offset += ahead.end;
    ahead.next = ahead.end = 0;
    const std::size_t rest = buffer.size() - delivered;
    if (rest >= kMaxReadAhead) {  // large enough to go straight where it is wanted
      const std::size_t got = std::fread(buffer.data() + delivered, 1, rest, file.stream);
      ahead.offset += got;
      return delivered + got;
    }
    // The buffer is empty at this point, so it can be replaced by a larger one without copying
    // anything.
    if (ahead.capacity < kMaxReadAhead) {
      ahead.capacity = ahead.capacity == 0 ? kFirstReadAhead : 2 * ahead.capacity;
      ahead.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(ahead.capacity);
    }
    ahead.end = std::fread(ahead.bytes.get(), 1, ahead.capacity, file.stream);
    // A short refill is not yet the end: its bytes are delivered first, and only a refill of
    // nothing stops the loop.
    if (ahead.end == 0) return delivered;
  }
}

void FileStore::noteSeekError(const OpenFile& file) const {
  // The system's error number is kept if there is one, otherwise a general input/output error.
  if (!readError_) readError_ = ReadError{pathOf(file.fileId), errno != 0 ? errno : EIO};
}

void FileStore::noteReadError(const OpenFile& file) {
  // A short read at the end of the file is normal; only the stream's error mark counts.
  if (!std::ferror(file.stream)) return;
  if (!readError_) readError_ = ReadError{pathOf(file.fileId), errno != 0 ? errno : EIO};
  // Without this the old mark would make later good reads look failed.
  std::clearerr(file.stream);
}

std::int32_t FileStore::write(HostWord handle, std::span<const std::uint8_t> bytes) {
  OpenFile* found = fileOf(handle);
  if (!found || bytes.empty()) return 0;
  OpenFile& file = *found;
  if (!file.writable) return 0;
  const std::uint64_t position = positionOf(file);
  const std::uint64_t size = sizeOf(file);
  // Splits the write into bytes over existing ones and bytes that extend the file: 30 bytes at
  // position 90 of a 100-byte file are 10 in place and 20 of growth. From the end onwards all of
  // it is growth, and a gap before it is not counted.
  const std::uint64_t inPlace =
      position >= size ? 0 : std::min<std::uint64_t>(size - position, bytes.size());
  const std::size_t stored = faults_.onWrite(file.fileId, bytes.size(), bytes.size() - inPlace);
  if (stored == 0) return 0;
  // The log gets the position from before the write and only the bytes that the plan lets through.
  if (recording_)
    writeLog_.push_back(
        {file.fileId, position,
         Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(stored))});
  if (file.stream) {
    const std::size_t written = std::fwrite(bytes.data(), 1, stored, file.stream);
    // Flushing shows the bytes to size() and to other handles, and lets a read follow on the same
    // stream, which C allows only after a flush or a seek.
    std::fflush(file.stream);
    return static_cast<std::int32_t>(written);
  }
  Bytes& target = *file.memory;
  // A write past the end fills the gap with zeros, as a disk file does.
  if (target.size() < position + stored) target.resize(position + stored, 0);
  std::copy_n(bytes.begin(), stored, target.begin() + static_cast<std::ptrdiff_t>(position));
  file.position = position + stored;
  return static_cast<std::int32_t>(stored);
}

void FileStore::seek(HostWord handle, std::uint32_t offset, std::int32_t origin) {
  OpenFile* file = fileOf(handle);
  if (!file) return;
  if (file->memory) {
    const std::uint64_t base = origin == 1   ? file->position
                               : origin == 2 ? file->memory->size()
                                             : 0;
    // The position may pass the end; the file itself grows only when something is written there.
    file->position = base + offset;
    return;
  }
  if (!file->stream) return;
  if (!file->writable) {
    seekAhead(*file, offset, origin);
    return;
  }
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  if (std::fseek(file->stream, static_cast<long>(offset), whence) != 0) noteSeekError(*file);
}

// A seek within what was read ahead only moves the next byte to deliver.
void FileStore::seekAhead(OpenFile& file, std::uint32_t offset, std::int32_t origin) {
  ReadAhead& ahead = file.ahead;
  if (origin == 2) {
    // Only the stream knows where the end is, so the held bytes are dropped and the new position
    // is read back from it.
    if (std::fseek(file.stream, static_cast<long>(offset), SEEK_END) != 0) noteSeekError(file);
    const long here = std::ftell(file.stream);
    ahead.offset = here < 0 ? 0 : static_cast<std::uint64_t>(here);
    ahead.next = ahead.end = 0;
    return;
  }
  // A relative seek counts from the next byte to deliver, not from the stream, which is already
  // further on. With offset 0, next 100 and end 4096, a seek by 50 gives 150 and only moves next.
  const std::uint64_t target = (origin == 1 ? ahead.offset + ahead.next : 0) + offset;
  // The end itself is allowed: nothing is held then, and the stream stands just there for the
  // refill.
  if (target >= ahead.offset && target - ahead.offset <= ahead.end) {
    ahead.next = static_cast<std::size_t>(target - ahead.offset);
    return;
  }
  if (std::fseek(file.stream, static_cast<long>(target), SEEK_SET) != 0) noteSeekError(file);
  ahead.offset = target;
  ahead.next = ahead.end = 0;
}

void FileStore::close(HostWord handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  // cachedFile_ points into the entry about to be erased and would be left dangling.
  if (cachedFile_ == &it->second) cachedFile_ = nullptr;
  if (it->second.stream) std::fclose(it->second.stream);
  handles_.erase(it);
}

void FileStore::closeAll() {
  for (auto& [handle, file] : handles_) {
    if (file.stream) std::fclose(file.stream);
  }
  handles_.clear();
  cachedFile_ = nullptr;
}

std::uint32_t FileStore::size(std::int32_t fileId) const {
  const std::filesystem::path path = pathOf(fileId);
  if (path.empty()) return 0;
  std::uint64_t bytes = 0;
  if (inMemory_) {
    auto it = memoryFiles_.find(path);
    if (it == memoryFiles_.end()) return 0;
    bytes = it->second->size();
  } else {
    std::error_code error;
    bytes = std::filesystem::file_size(path, error);
    if (error) return 0;
  }
  // A size beyond 32 bits is reported as the greatest value that fits.
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

// Opens are counted by id and not by path, so two ids mapped to one file have separate counts.
std::uint64_t FileStore::openCount(std::int32_t fileId) const {
  auto it = openCounts_.find(fileId);
  return it == openCounts_.end() ? 0 : it->second;
}

}  // namespace vexo::sim
