// Scripted failures of the numbered files: opens that fail, short reads, failed and short writes,
// a full disk, and files that change or vanish between two opens. The file store asks the plan
// before each call; tests use it to show the applet survives what a real handheld may do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vexo::sim {

// Stands for every file id in a fault.
inline constexpr std::int32_t kAnyFile = std::numeric_limits<std::int32_t>::min();

// The calls of one kind on one file that a fault hits, counted from 1 since the fault was planned.
struct CallRange {
  std::uint32_t first = 1;
  std::uint32_t count = 0;  // 0: every call from `first` on
  bool contains(std::uint32_t call) const {
    return call >= first && (count == 0 || call - first < count);
  }
};

// New contents for a file, or none: the file vanishes.
struct FileChange {
  std::int32_t fileId;
  std::optional<std::vector<std::uint8_t>> contents;
};

class FaultPlan {
 public:
  // The opens fail: their handle reads nothing and writes nothing, and creates no file.
  void failOpens(std::int32_t fileId, CallRange calls = {});
  // The reads deliver at most maxBytes.
  void shortenReads(std::int32_t fileId, std::uint32_t maxBytes, CallRange calls = {});
  // The writes store at most their first maxBytes; 0 stores nothing.
  void shortenWrites(std::int32_t fileId, std::uint32_t maxBytes, CallRange calls = {});
  void failWrites(std::int32_t fileId, CallRange calls = {}) { shortenWrites(fileId, 0, calls); }
  // From now on files may grow by this many bytes in all, then the disk is full: a write stores
  // what fits. Bytes written over existing ones take no new room.
  void limitFreeSpace(std::uint64_t bytes) { freeSpace_ = bytes; }
  // Just before the given open of `watchedFileId`, the change is made.
  void changeBeforeOpen(std::int32_t watchedFileId, std::uint32_t open, FileChange change);
  // Forgets every fault and every count.
  void clear() { *this = FaultPlan{}; }

  // Asked by the file store, once per call, in the order of the calls.
  // The changes due before this open, and whether the open fails.
  struct OpenOutcome {
    std::vector<FileChange> changes;
    bool fails = false;
  };
  OpenOutcome onOpen(std::int32_t fileId);
  // How many of `wanted` bytes a read delivers at most. Without any fault it asks nothing more:
  // a book is read in many small reads.
  std::size_t onRead(std::int32_t fileId, std::size_t wanted) {
    return faults_.empty() ? wanted : limitRead(fileId, wanted);
  }
  // How many of `wanted` bytes are stored when `growth` of them extend the file.
  std::size_t onWrite(std::int32_t fileId, std::size_t wanted, std::size_t growth);

 private:
  enum class Kind { Open, Read, Write };
  struct Fault {
    Kind kind;
    std::int32_t fileId;
    CallRange calls;
    std::uint32_t maxBytes;
    std::uint32_t seen = 0;  // calls of its kind on its file so far
  };
  struct PlannedChange {
    std::int32_t watchedFileId;
    std::uint32_t open;
    FileChange change;
    std::uint32_t seen = 0;
  };
  // True when the call hits one of the faults of this kind; counts the call for every one of them.
  bool hit(Kind kind, std::int32_t fileId, std::uint32_t* maxBytes);
  std::size_t limitRead(std::int32_t fileId, std::size_t wanted);

  std::vector<Fault> faults_;
  std::vector<PlannedChange> changes_;
  std::optional<std::uint64_t> freeSpace_;
};

}  // namespace vexo::sim
