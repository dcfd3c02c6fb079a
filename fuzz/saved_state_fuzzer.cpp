// The record store and the saved state over any state file: the state is loaded, changed and
// saved a few times, relaunches load it again, writes may fail or find the disk full, and one save
// may be cut short by a power cut at any byte of its writes. Loads must agree with a reader of the
// store format written apart from the applet; no save may lose a bookmark the store holds; after
// every save without faults the file must be a store whose record 0 holds the state, with the
// bytes in front of the store untouched; a cut save must lose no bookmark it did not change; and
// in a run without faults, a cut save into a store with its copy record leaves every slot and the
// reading position as the store held them or as the save wanted them.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "screens/position_records.h"
#include "screens/reading_position.h"
#include "sim/cpus/native_applet.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"

namespace vexo::fuzz {
namespace {

constexpr std::size_t kMaxOperations = 24;

Bytes stateFile(const sim::Firmware& device) {
  return device.files().contents(sim::kStateFileId).value_or(Bytes{});
}

void checkLoad(std::span<const std::uint8_t> file, bool loaded) {
  const LoadedState expected = expectedLoad(file);
  check(loaded == expected.loaded, "loadSavedState disagrees on whether the file holds a state");
  check(std::memcmp(&savedState, &expected.state, sizeof(SavedState)) == 0,
        "loadSavedState loaded other bytes than the store holds");
}

// A fresh launch: the image's initial state, then the load.
void relaunchAndLoad(sim::Firmware& device) {
  sim::NativeApplet().loadImage();
  stateFileId = sim::kStateFileId;
  checkLoad(stateFile(device), loadSavedState());
}

void takeId(ByteReader& input, std::uint8_t* id) {
  for (std::int32_t i = 0; i < kBookIdSize; ++i) id[i] = input.take() % 4 == 0 ? 0 : input.take();
}

// How many leading bytes of slot n the store holds: all of it when the copy in record 2 is what
// loads, all of slot 9 when record 1 takes it, else what record 0 reaches, which a store not
// written by the applet may cut short.
std::size_t heldSlotBytes(std::span<const std::uint8_t> file, std::int32_t n) {
  const StoreView view = readStore(file);
  if (view.records.empty()) return 0;
  if (expectedLoad(file).fromCopy) return sizeof(PositionRecord);
  const std::size_t record0 = recordData(file, view.records[0], kStateRecordSize).size();
  if (n == kBookmarkSlotCount && view.records.size() >= 2) {
    const Bytes record1 = recordData(file, view.records[1], kExtensionRecordSize);
    const bool slot9InRecord1 =
        record1.size() >= static_cast<std::size_t>(kExtensionVersion1Size) &&
        (record1[0] | record1[1] << 8) == kExtensionVersion;
    if (slot9InRecord1) return sizeof(PositionRecord);
  }
  const std::size_t at =
      n == kBookmarkSlotCount
          ? offsetof(SavedState, spareBlock)
          : offsetof(SavedState, slots) + sizeof(PositionRecord) * static_cast<std::size_t>(n - 1);
  return std::min(sizeof(PositionRecord), record0 > at ? record0 - at : 0);
}

// The slot as a store that holds `held` of its bytes loads it: the rest reads as zero.
bool loadsAs(const PositionRecord& loaded, const PositionRecord& wanted, std::size_t held) {
  PositionRecord stored{};
  std::memcpy(&stored, &wanted, held);
  return std::memcmp(&loaded, &stored, sizeof stored) == 0;
}

// Writes that fail or find the disk full may keep a save from the store, but never cost it a
// bookmark: each slot loads as the store held it or as the save wanted it, as far as the store
// reaches.
void checkNoBookmarkLost(std::span<const std::uint8_t> before,
                         std::span<const std::uint8_t> after) {
  const LoadedState old = expectedLoad(before);
  const LoadedState now = expectedLoad(after);
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
    const PositionRecord& kept = old.state.slots[n - 1];
    if (isEmptySlot(kept)) continue;
    const PositionRecord& loaded = now.state.slots[n - 1];
    check(std::memcmp(&loaded, &kept, sizeof kept) == 0 ||
              loadsAs(loaded, savedState.slots[n - 1], heldSlotBytes(after, n)),
          "a save lost a bookmark the store held");
  }
}

// The faults a plan operation sets for the saves that follow.
void planFaults(sim::FaultPlan& plan, std::uint8_t operation, ByteReader& input) {
  switch (operation % 4) {
    case 0:  // room for none or part of an append (68 bytes) or a new store (188)
      plan.limitFreeSpace(input.take() % 200);
      break;
    case 1: {
      const std::uint32_t first = input.take() % 16 + 1;
      plan.failWrites(sim::kStateFileId, {first, input.take() % 4u});
      break;
    }
    case 2:
      plan.failWrites(sim::kStateFileId);
      break;
    default:
      plan.clear();
      break;
  }
}

void checkAfterSave(const sim::Firmware& device, std::span<const std::uint8_t> before) {
  checkStateStore(device.files());
  const Bytes after = stateFile(device);
  const StoreView old = readStore(before);
  // Whatever lay in front of the store, or the whole file that was no store, stays.
  const std::size_t kept =
      old.isStore ? std::min<std::size_t>(old.directoryOffset, old.storeEnd - 8) : before.size();
  check(after.size() >= kept &&
            std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(kept),
                       after.begin()),
        "a save changed bytes in front of the store");
  // Slot 9 reaches record 1, or record 0 when record 1 cannot take it, whenever record 0 holds
  // the spare block.
  const StoreView view = readStore(after);
  const PositionRecord& slot9 = savedState.slots[kBookmarkSlotCount - 1];
  const LoadedState reloaded = expectedLoad(after);
  const StoredRecord& record0 = view.records[0];
  if (std::min(record0.used, record0.capacity) >= offsetof(SavedState, slots)) {
    check(std::memcmp(&reloaded.state.slots[kBookmarkSlotCount - 1], &slot9, sizeof slot9) == 0,
          "slot 9 does not load as it was saved");
  }
}

// A store whose saves are copied first: record 0 holds the whole state and record 2 is a copy
// record.
bool copiesItsSaves(std::span<const std::uint8_t> file) {
  const StoreView view = readStore(file);
  if (view.records.size() < 3 || view.records[0].capacity < kStateRecordSize) return false;
  const Bytes copy = recordData(file, view.records[2], kCopyRecordSize);
  return copy.size() == static_cast<std::size_t>(kCopyRecordSize) &&
         (copy[0] | copy[1] << 8) == kCopyVersion;
}

bool samePosition(const PositionRecord& a, const PositionRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Saves from a power cut in the middle of the last save: every bookmark the save did not change
// loads as it was. A store that holds bookmarks grows only by a rebuild behind its trailer, which
// stays as it was until the new store is whole, never by an append over it. In a run without
// faults, a save into a store that copies its saves, or that it rebuilt to do so, leaves each
// slot and the position old or new.
void checkTornSave(sim::Firmware& device, std::span<const std::uint8_t> before, ByteReader& input,
                   bool faultsPlanned) {
  const std::vector<sim::WriteRecord> log = device.files().writeLog();
  const std::size_t total = sim::loggedBytes(log);
  const std::size_t cut =
      (static_cast<std::size_t>(input.take()) | static_cast<std::size_t>(input.take()) << 8) %
      (total + 1);
  const Bytes torn = sim::replayWrites(before, log, cut);
  const LoadedState old = expectedLoad(before);
  const SavedState wanted = savedState;
  bool heldBookmarks = false;
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
    heldBookmarks |= !isEmptySlot(old.state.slots[n - 1]);
  }
  const Bytes after = stateFile(device);
  check(!heldBookmarks || after.size() == before.size() ||
            (after.size() > before.size() &&
             std::equal(before.end() - kRecordStoreTrailerSize, before.end(),
                        after.begin() +
                            static_cast<std::ptrdiff_t>(before.size() - kRecordStoreTrailerSize))),
        "a save grew a store that holds bookmarks over its trailer");
  const bool oldOrNew = !faultsPlanned && copiesItsSaves(after);

  device.files().setContents(sim::kStateFileId, torn);
  relaunchAndLoad(device);
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
    const PositionRecord& kept = old.state.slots[n - 1];
    if (oldOrNew) {
      check(samePosition(savedState.slots[n - 1], kept) ||
                samePosition(savedState.slots[n - 1], wanted.slots[n - 1]),
            "a power cut in a save left a slot neither old nor new");
    }
    if (isEmptySlot(kept) || std::memcmp(&kept, &wanted.slots[n - 1], sizeof kept) != 0) continue;
    check(std::memcmp(&savedState.slots[n - 1], &kept, sizeof kept) == 0,
          "a power cut in a save lost a bookmark the save did not change");
  }
  if (oldOrNew) {
    check(samePosition(savedState.position, old.state.position) ||
              samePosition(savedState.position, wanted.position),
          "a power cut in a save left the reading position neither old nor new");
  }
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::vector<Chunk> chunks = splitChunks(data, size);
  sim::Firmware& device = firmwareWithFilesOf(chunks);
  checkLoad(stateFile(device), loadSavedState());

  ByteReader input(chunkBytes(chunks, kOperationsTag));
  bool faulty = false;
  bool faultsPlanned = false;
  for (std::size_t i = 0; i < kMaxOperations && !input.empty(); ++i) {
    const std::uint8_t operation = input.take();
    if ((operation & 0xC0) == 0x40) {
      planFaults(device.files().faults(), operation, input);
      faulty = operation % 4 != 3;
      faultsPlanned |= faulty;
      continue;
    }
    if (operation % 4 == 3) {
      relaunchAndLoad(device);
      continue;
    }
    takeId(input, currentBook.id);
    readingPosition.topLine = input.takeInt32();
    const Bytes before = stateFile(device);
    device.files().clearWriteLog();
    device.files().recordWrites(true);
    switch (operation % 4) {
      case 0:
        fillPositionRecord(*bookmarkSlot(input.take() % kBookmarkSlotCount + 1));
        [[fallthrough]];
      case 1:
        saveStateReading();
        break;
      default:
        saveStateLibrary();
        break;
    }
    device.files().recordWrites(false);
    check(device.files().openHandleCount() == 0, "a save left the state file open");
    checkNoBookmarkLost(before, stateFile(device));
    if (!faulty) checkAfterSave(device, before);
    if (operation >= 0x80) {
      checkTornSave(device, before, input, faultsPlanned);
      break;
    }
  }
  return 0;
}
