#include "storage/saved_state.h"

#include "host/applet_state.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"

namespace vexo {

VEXO_STATE SavedState savedState;
VEXO_STATE std::int32_t stateFileId;

namespace {

// Handed to the host by recordRead and recordWrite, so they live in module state.
VEXO_STATE SavedStateExtension extension;
VEXO_STATE SavedState storedState;
// Whether record 0 in the store may hold a bookmark: as loaded, and once one was written.
VEXO_STATE bool bookmarksStored;
// False from a launch that could not read the store until a save could: savedState's bookmarks
// are then not those of the store, which is not written until its own are taken in.
VEXO_STATE bool storeRead;

constexpr std::int32_t kSlot9 = 9;
constexpr std::int32_t kSlotsInRecord0 = 8;

bool samePosition(const PositionRecord& a, const PositionRecord& b) {
  return bytesEqual(a.bookId, b.bookId, kBookIdSize) && a.spare[0] == b.spare[0] &&
         a.spare[1] == b.spare[1] && a.topLine == b.topLine;
}

bool isEmpty(const PositionRecord& slot) { return samePosition(slot, PositionRecord{}); }

// Slot 9 in record 0, for stores whose record 1 cannot take it: the spare block, which readers
// that do not know this keep as it is.
PositionRecord spareSlot9(const SavedState& state) {
  PositionRecord slot;
  auto* to = reinterpret_cast<std::uint8_t*>(&slot);
  for (std::size_t i = 0; i < sizeof slot; ++i) to[i] = state.spareBlock[i];
  return slot;
}

void putSpareSlot9(SavedState& state, const PositionRecord& slot) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(&slot);
  for (std::size_t i = 0; i < sizeof slot; ++i) state.spareBlock[i] = from[i];
}

bool record0HoldsBookmark(const SavedState& state) {
  for (std::int32_t n = 1; n <= kSlotsInRecord0; ++n) {
    if (!isEmpty(state.slots[n - 1])) return true;
  }
  return !isEmpty(spareSlot9(state));
}

bool anyBookmark() {
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
    if (!isEmpty(*bookmarkSlot(n))) return true;
  }
  return false;
}

enum class Record1 {
  Known,       // a version this reader knows, read into extension: slot 9 lives there
  Appendable,  // the store ends after record 0
  Unusable,    // another version or too small for slot 9: kept as it is
  NoRecord0,   // no store, or one without records: written there, record 1 would be record 0
  Unreadable,
};

Record1 readRecord1() {
  extension = SavedStateExtension{};
  const LocateResult where =
      recordLocate(stateFileId, kExtensionRecord, nullptr, nullptr, nullptr, nullptr);
  if (where == LocateResult::Unreadable) return Record1::Unreadable;
  if (where == LocateResult::NextFree) return Record1::Appendable;
  if (where != LocateResult::Found) return Record1::NoRecord0;
  const std::int32_t length =
      recordRead(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
  if (length < 0) return Record1::Unreadable;
  const bool known = length >= kExtensionVersion1Size && extension.version == kExtensionVersion;
  return known ? Record1::Known : Record1::Unusable;
}

void writeRecord1(const PositionRecord& slot9) {
  extension = SavedStateExtension{};
  extension.version = kExtensionVersion;
  extension.slot9 = slot9;
  recordWrite(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
}

void writeRecord0() { recordWrite(stateFileId, kStateRecord, kStateRecordSize, &savedState); }

enum class StoreRead { Read, NoState, Unreadable };

// Record 0 over the start of `state` (a short record fills only its start), and slot 9 from
// record 1 when that holds a known version, else from record 0.
StoreRead readStore(SavedState& state) {
  const LocateResult record0 =
      recordLocate(stateFileId, kStateRecord, nullptr, nullptr, nullptr, nullptr);
  if (record0 == LocateResult::Unreadable) return StoreRead::Unreadable;
  if (record0 != LocateResult::Found) return StoreRead::NoState;
  if (recordRead(stateFileId, kStateRecord, kStateRecordSize, &state) < 0)
    return StoreRead::Unreadable;
  const Record1 record1 = readRecord1();
  if (record1 == Record1::Unreadable) return StoreRead::Unreadable;
  state.slots[kSlot9 - 1] = record1 == Record1::Known ? extension.slot9 : spareSlot9(state);
  return StoreRead::Read;
}

// The launch could not read the store. Once it can be read, it is taken in but for what this
// run saved: the screen, the library's book, the reading position and the slots saved since.
// False while it still cannot be read.
bool takeInStore() {
  storedState = SavedState{};
  const StoreRead read = readStore(storedState);
  if (read == StoreRead::Unreadable) return false;
  if (read == StoreRead::Read) {
    bookmarksStored = record0HoldsBookmark(storedState);
    storedState.state = savedState.state;
    for (std::int32_t i = 0; i < kBookIdSize; ++i)
      storedState.selectedBookId[i] = savedState.selectedBookId[i];
    storedState.position = savedState.position;
    for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
      if (!isEmpty(*bookmarkSlot(n))) storedState.slots[n - 1] = *bookmarkSlot(n);
    }
    savedState = storedState;
  }
  storeRead = true;
  return true;
}

}  // namespace

PositionRecord* bookmarkSlot(std::int32_t n) {
  if (n < 1 || n > kBookmarkSlotCount) return nullptr;
  return &savedState.slots[n - 1];
}

bool loadSavedState() {
  const StoreRead read = readStore(savedState);
  storeRead = read != StoreRead::Unreadable;
  if (read == StoreRead::Unreadable) savedState = SavedState{};  // the part a cut read filled
  if (read != StoreRead::Read) return false;
  bookmarksStored = record0HoldsBookmark(savedState);
  return true;
}

// A store that cannot be read is left as it is: the next save that can read it writes it all.
void storeSavedState() {
  if (!storeRead && !takeInStore()) return;
  Record1 record1 = readRecord1();
  if (record1 == Record1::NoRecord0) {
    writeRecord0();
    record1 = readRecord1();
    if (record1 == Record1::NoRecord0) return;
  }
  if (record1 == Record1::Unreadable) return;
  // A power cut while a file grows leaves no store at all, so record 1 is appended only while
  // record 0 holds no bookmark: with the first one. From then on every write is made in place,
  // and slot 9 goes into record 0 when record 1 cannot take it.
  if (record1 == Record1::Appendable && !bookmarksStored && anyBookmark()) {
    writeRecord1(*bookmarkSlot(kSlot9));
    record1 = readRecord1();
    if (record1 == Record1::Unreadable) return;
  }
  const PositionRecord& slot9 = *bookmarkSlot(kSlot9);
  if (record1 != Record1::Known) putSpareSlot9(savedState, slot9);
  writeRecord0();
  if (record0HoldsBookmark(savedState)) bookmarksStored = true;
  // Compared with the store rather than with what was last written, so a write the host lost is
  // made again by the next save.
  if (record1 == Record1::Known && !samePosition(extension.slot9, slot9)) writeRecord1(slot9);
}

void saveStateLibrary() {
  savedState.state = static_cast<std::uint32_t>(SavedScreen::Library);
  for (std::int32_t i = 0; i < kBookIdSize; ++i) savedState.selectedBookId[i] = currentBook.id[i];
  storeSavedState();
}

}  // namespace vexo
