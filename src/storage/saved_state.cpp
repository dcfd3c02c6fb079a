#include "storage/saved_state.h"

#include "host/applet_state.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"

namespace vexo {

VEXO_STATE SavedState savedState;
VEXO_STATE std::int32_t stateFileId;

namespace {

// Handed to the host by recordRead and recordWrite, so it lives in module state.
VEXO_STATE SavedStateExtension extension;
// Whether record 0 in the store may hold a bookmark: as loaded, and once one was written.
VEXO_STATE bool bookmarksStored;

constexpr std::int32_t kSlot9 = 9;
constexpr std::int32_t kSlotsInRecord0 = 8;

bool samePosition(const PositionRecord& a, const PositionRecord& b) {
  return bytesEqual(a.bookId, b.bookId, kBookIdSize) && a.spare[0] == b.spare[0] &&
         a.spare[1] == b.spare[1] && a.topLine == b.topLine;
}

bool isEmpty(const PositionRecord& slot) { return samePosition(slot, PositionRecord{}); }

bool anyBookmark(std::int32_t lastSlot) {
  for (std::int32_t n = 1; n <= lastSlot; ++n) {
    if (!isEmpty(*bookmarkSlot(n))) return true;
  }
  return false;
}

// Record 1 when it holds a version this reader knows; the slot is then in extension.slot9.
bool readExtension() {
  extension = SavedStateExtension{};
  const std::int32_t length =
      recordRead(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
  return length >= kExtensionVersion1Size && extension.version == kExtensionVersion;
}

void loadExtension() {
  if (readExtension()) *bookmarkSlot(kSlot9) = extension.slot9;
}

// Compared with the store rather than with what was last written, so a write the host lost is
// made again by the next save. `reserve` appends record 1 even while slot 9 is empty.
void storeExtension(bool reserve) {
  const PositionRecord& slot9 = *bookmarkSlot(kSlot9);
  // Written into a file that is no store yet, record 1 would become record 0.
  const LocateResult where =
      recordLocate(stateFileId, kExtensionRecord, nullptr, nullptr, nullptr, nullptr);
  if (where == LocateResult::Found) {
    const bool known = readExtension();
    if (known ? samePosition(extension.slot9, slot9) : isEmpty(slot9)) return;
  } else if (where != LocateResult::NextFree || (!reserve && isEmpty(slot9))) {
    return;
  }
  extension = SavedStateExtension{};
  extension.version = kExtensionVersion;
  extension.slot9 = slot9;
  recordWrite(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
}

}  // namespace

PositionRecord* bookmarkSlot(std::int32_t n) {
  if (n < 1 || n > kBookmarkSlotCount) return nullptr;
  return &savedState.slots[n - 1];
}

bool loadSavedState() {
  if (recordCount(stateFileId) == 0) return false;
  recordRead(stateFileId, kStateRecord, kStateRecordSize, &savedState);
  bookmarksStored = anyBookmark(kSlotsInRecord0);
  loadExtension();
  return true;
}

void storeSavedState() {
  // Appending record 1 grows the file, and a power cut while a file grows leaves no store at
  // all. So record 1 is put in place before the first bookmark reaches record 0, while a cut
  // can lose no bookmark; from then on every write of the store is made in place.
  const bool reserveFirst = !bookmarksStored && anyBookmark(kBookmarkSlotCount);
  if (reserveFirst) storeExtension(true);
  recordWrite(stateFileId, kStateRecord, kStateRecordSize, &savedState);
  if (anyBookmark(kSlotsInRecord0)) bookmarksStored = true;
  storeExtension(reserveFirst);
}

void saveStateLibrary() {
  savedState.state = static_cast<std::uint32_t>(SavedScreen::Library);
  for (std::int32_t i = 0; i < kBookIdSize; ++i) savedState.selectedBookId[i] = currentBook.id[i];
  storeSavedState();
}

}  // namespace vexo
