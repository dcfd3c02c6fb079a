/*
 * Keeps a list of planned faults and file changes, each with its own count of the calls it has
 * watched, and decides from these counts what becomes of an open, read or write. The answers
 * depend on the order of calls, and asking is itself a counted call, so each real call must ask
 * just once.
 */
#include "sim/firmware/fault_plan.h"

#include <algorithm>

namespace vexo::sim {

void FaultPlan::failOpens(std::int32_t fileId, CallRange calls) {
  faults_.push_back({Kind::Open, fileId, calls, 0});
}

void FaultPlan::shortenReads(std::int32_t fileId, std::uint32_t maxBytes, CallRange calls) {
  faults_.push_back({Kind::Read, fileId, calls, maxBytes});
}

void FaultPlan::shortenWrites(std::int32_t fileId, std::uint32_t maxBytes, CallRange calls) {
  faults_.push_back({Kind::Write, fileId, calls, maxBytes});
}

void FaultPlan::changeBeforeOpen(std::int32_t watchedFileId, std::uint32_t open,
                                 FileChange change) {
  changes_.push_back({watchedFileId, open, std::move(change)});
}

bool FaultPlan::hit(Kind kind, std::int32_t fileId, std::uint32_t* maxBytes) {
  bool hits = false;
  for (Fault& fault : faults_) {
    if (fault.kind != kind || (fault.fileId != kAnyFile && fault.fileId != fileId)) continue;
    // Counted before the range check, so the first call is number 1. There is no early exit,
    // because later faults must count this call too.
    ++fault.seen;
    if (!fault.calls.contains(fault.seen)) continue;
    // When several faults hit, the smallest limit wins; the first hit overwrites whatever the
    // caller passed in.
    if (maxBytes) *maxBytes = hits ? std::min(*maxBytes, fault.maxBytes) : fault.maxBytes;
    hits = true;
  }
  return hits;
}

FaultPlan::OpenOutcome FaultPlan::onOpen(std::int32_t fileId) {
  OpenOutcome outcome;
  for (PlannedChange& planned : changes_) {
    if (planned.watchedFileId != kAnyFile && planned.watchedFileId != fileId) continue;
    // The count equals the planned number just once, so a change is made a single time.
    if (++planned.seen == planned.open) outcome.changes.push_back(planned.change);
  }
  outcome.fails = hit(Kind::Open, fileId, nullptr);
  return outcome;
}

std::size_t FaultPlan::limitRead(std::int32_t fileId, std::size_t wanted) {
  std::uint32_t limit = 0;
  if (!hit(Kind::Read, fileId, &limit)) return wanted;
  return std::min<std::size_t>(wanted, limit);
}

std::size_t FaultPlan::onWrite(std::int32_t fileId, std::size_t wanted, std::size_t growth) {
  std::size_t stored = wanted;
  std::uint32_t limit = 0;
  // This limit comes before the disk's, so bytes a fault cuts off use up no free space.
  if (hit(Kind::Write, fileId, &limit)) stored = std::min<std::size_t>(stored, limit);
  if (freeSpace_) {
    // The bytes over existing ones come first and need no room; the rest extends the file.
    const std::size_t inPlace = wanted - growth;
    if (stored > inPlace) {
      // Writing 50 bytes at offset 80 of a 100-byte file has a growth of 30 and 20 bytes in place.
      // With 10 bytes free, 30 are stored and no space is left.
      const std::size_t extension = std::min<std::uint64_t>(stored - inPlace, *freeSpace_);
      stored = inPlace + extension;
      *freeSpace_ -= extension;
    }
  }
  return stored;
}

}  // namespace vexo::sim
