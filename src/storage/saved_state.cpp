#include "storage/saved_state.h"

#include "app/ui_mode.h"
#include "host/applet_state.h"
#include "screens/reading_position.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"

namespace vexo {

VEXO_STATE SavedState savedState;
VEXO_STATE std::int32_t stateFileId;

namespace {

// Handed to the host by recordRead and recordWrite, so it lives in module state.
VEXO_STATE SavedStateExtension extension;
// Slot 9 as the store holds it, so record 1 is written only when the slot changed.
VEXO_STATE PositionRecord storedSlot9;

constexpr std::int32_t kSlot9 = 9;

bool samePosition(const PositionRecord& a, const PositionRecord& b) {
  return bytesEqual(a.bookId, b.bookId, kBookIdSize) && a.spare[0] == b.spare[0] &&
         a.spare[1] == b.spare[1] && a.topLine == b.topLine;
}

void loadExtension() {
  extension = SavedStateExtension{};
  const std::int32_t length =
      recordRead(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
  if (length < kExtensionVersion1Size || extension.version != kExtensionVersion) return;
  *bookmarkSlot(kSlot9) = extension.slot9;
  storedSlot9 = extension.slot9;
}

void storeExtension() {
  const PositionRecord& slot9 = *bookmarkSlot(kSlot9);
  if (samePosition(slot9, storedSlot9)) return;
  // Written into a file that is no store yet, record 1 would become record 0.
  const LocateResult where =
      recordLocate(stateFileId, kExtensionRecord, nullptr, nullptr, nullptr, nullptr);
  if (where != LocateResult::Found && where != LocateResult::NextFree) return;
  extension = SavedStateExtension{};
  extension.version = kExtensionVersion;
  extension.slot9 = slot9;
  if (recordWrite(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension) >=
      kExtensionVersion1Size) {
    storedSlot9 = slot9;
  }
}

}  // namespace

PositionRecord* bookmarkSlot(std::int32_t n) {
  if (n < 1 || n > kBookmarkSlotCount) return nullptr;
  return &savedState.slots[n - 1];
}

bool loadSavedState() {
  if (recordCount(stateFileId) == 0) return false;
  recordRead(stateFileId, kStateRecord, kStateRecordSize, &savedState);
  loadExtension();
  return true;
}

void storeSavedState() {
  recordWrite(stateFileId, kStateRecord, kStateRecordSize, &savedState);
  storeExtension();
}

void saveStateLibrary() {
  savedState.state = static_cast<std::uint32_t>(UiMode::Library);
  for (std::int32_t i = 0; i < kBookIdSize; ++i) savedState.selectedBookId[i] = currentBook.id[i];
  storeSavedState();
}

void saveStateReading() {
  savedState.state = static_cast<std::uint32_t>(UiMode::Reading);
  fillPositionRecord(savedState.position);
  storeSavedState();
}

void fillPositionRecord(PositionRecord& record) {
  record.topLine = readingPosition.topLine;
  for (std::int32_t i = 0; i < kBookIdSize; ++i) record.bookId[i] = currentBook.id[i];
}

}  // namespace vexo
