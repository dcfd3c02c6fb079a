#include "storage/saved_state.h"

#include "host/applet_state.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"

namespace vexo {

VEXO_STATE SavedState savedState;
VEXO_STATE std::int32_t stateFileId;

namespace {

enum class Record1 {
  Known,       // a version this reader knows, read into extension: slot 9 lives there
  Appendable,  // the store ends after record 0
  Unusable,    // another version or too small for slot 9: kept as it is
  NoRecord0,   // no store, or one without records: written there, record 1 would be record 0
  Unreadable,
};

enum class Record2 {
  Ours,     // a copy of this format, read into copy; its checksum may fail (a cut copy)
  Missing,  // the store ends before it
  Foreign,  // another format, or too small: kept as it is
  Unreadable,
};

// Handed to the host by recordRead and recordWrite, so they live in module state. `copy` also
// carries the bytes of a rebuild.
VEXO_STATE SavedStateExtension extension;
VEXO_STATE SavedState storedState;
VEXO_STATE SavedStateCopy copy;
// False from a launch that could not read the store until a save could: savedState's bookmarks
// are then not those of the store, which is not written until its own are taken in.
VEXO_STATE bool storeRead;
// The mark record 0 holds in the store, as read at launch and by each save.
VEXO_STATE std::uint16_t storedMark;
// The store's record 2, as `copy` holds it, is valid and holds the state that records 0 and 1
// hold, with their mark: a save of the same state need not write it again.
VEXO_STATE bool copyMirrorsStore;
// Record 0's capacity and what record 2 is in the store, as read or as last written; `copy`
// holds what record 2 holds.
VEXO_STATE std::uint16_t record0Capacity;
VEXO_STATE Record2 storedRecord2;

constexpr std::int32_t kSlot9 = 9;
constexpr std::int32_t kSlotsInRecord0 = 8;

constexpr std::uint32_t crcNibble(std::uint32_t nibble) {
  std::uint32_t crc = nibble;
  for (int bit = 0; bit < 4; ++bit) crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320u : 0u);
  return crc;
}
constexpr std::uint32_t kCrcNibbles[16] = {
    crcNibble(0),  crcNibble(1),  crcNibble(2),  crcNibble(3), crcNibble(4),  crcNibble(5),
    crcNibble(6),  crcNibble(7),  crcNibble(8),  crcNibble(9), crcNibble(10), crcNibble(11),
    crcNibble(12), crcNibble(13), crcNibble(14), crcNibble(15)};

// CRC-32 (IEEE), continuing from `crc` (0 to start).
std::uint32_t crc32(std::uint32_t crc, const void* bytes, std::size_t count) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  crc = ~crc;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= from[i];
    crc = (crc >> 4) ^ kCrcNibbles[crc & 0xF];
    crc = (crc >> 4) ^ kCrcNibbles[crc & 0xF];
  }
  return ~crc;
}

// Covers the mark and the state, the bytes that follow the checksum.
std::uint32_t copyChecksum(const SavedStateCopy& record) {
  return crc32(crc32(0, &record.saveMark, sizeof record.saveMark), &record.state,
               sizeof record.state);
}

bool samePosition(const PositionRecord& a, const PositionRecord& b) {
  return bytesEqual(a.bookId, b.bookId, kBookIdSize) && a.spare[0] == b.spare[0] &&
         a.spare[1] == b.spare[1] && a.topLine == b.topLine;
}

bool isEmpty(const PositionRecord& slot) { return samePosition(slot, PositionRecord{}); }

bool sameState(const SavedState& a, const SavedState& b) {
  return bytesEqual(reinterpret_cast<const std::uint8_t*>(&a),
                    reinterpret_cast<const std::uint8_t*>(&b), static_cast<std::int32_t>(sizeof a));
}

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

Record1 readRecord1() {
  extension = SavedStateExtension{};
  const std::int32_t length =
      recordRead(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
  if (length >= 0) {
    const bool known = length >= kExtensionVersion1Size && extension.version == kExtensionVersion;
    return known ? Record1::Known : Record1::Unusable;
  }
  switch (recordLocate(stateFileId, kExtensionRecord, nullptr, nullptr, nullptr, nullptr)) {
    case LocateResult::NextFree:
      return Record1::Appendable;
    case LocateResult::Found:  // its read came back short
    case LocateResult::Unreadable:
      return Record1::Unreadable;
    default:
      return Record1::NoRecord0;
  }
}

Record2 readRecord2() {
  const std::int32_t length = recordRead(stateFileId, kCopyRecord, kCopyRecordSize, &copy);
  if (length >= 0) {
    return length == kCopyRecordSize && copy.version == kCopyVersion ? Record2::Ours
                                                                     : Record2::Foreign;
  }
  switch (recordLocate(stateFileId, kCopyRecord, nullptr, nullptr, nullptr, nullptr)) {
    case LocateResult::Found:
    case LocateResult::Unreadable:
      return Record2::Unreadable;
    default:
      return Record2::Missing;
  }
}

// The copy is of a save whose mark record 0 does not hold yet: a cut, or a write the host lost,
// kept it from finishing.
bool copyIsAhead(Record2 record2) {
  return record2 == Record2::Ours && copy.saveMark == static_cast<std::uint16_t>(storedMark + 1) &&
         copy.checksum == copyChecksum(copy);
}

bool isNextFree(std::int32_t n) {
  return recordLocate(stateFileId, n, nullptr, nullptr, nullptr, nullptr) == LocateResult::NextFree;
}

void writeRecord1(const PositionRecord& slot9) {
  extension = SavedStateExtension{};
  extension.version = kExtensionVersion;
  extension.slot9 = slot9;
  recordWrite(stateFileId, kExtensionRecord, kExtensionRecordSize, &extension);
}

void putCopy(const SavedState& state) {
  copy.version = kCopyVersion;
  copy.saveMark = state.saveMark;
  copy.state = state;
  copy.checksum = copyChecksum(copy);
}

enum class StoreRead { Read, NoState, Unreadable };

// Record 0 over the start of `state` (a short record fills only its start), and slot 9 from
// record 1 when that holds a known version, else from record 0; or the copy in record 2 when
// record 0 does not hold its mark yet.
StoreRead readStore(SavedState& state) {
  std::uint16_t capacity = 0;
  const LocateResult record0 =
      recordLocate(stateFileId, kStateRecord, nullptr, &capacity, nullptr, nullptr);
  if (record0 == LocateResult::Unreadable) return StoreRead::Unreadable;
  if (record0 != LocateResult::Found) return StoreRead::NoState;
  if (recordRead(stateFileId, kStateRecord, kStateRecordSize, &state) < 0)
    return StoreRead::Unreadable;
  const Record1 record1 = readRecord1();
  if (record1 == Record1::Unreadable) return StoreRead::Unreadable;
  state.slots[kSlot9 - 1] = record1 == Record1::Known ? extension.slot9 : spareSlot9(state);
  const Record2 record2 = readRecord2();
  if (record2 == Record2::Unreadable) return StoreRead::Unreadable;
  record0Capacity = capacity;
  storedRecord2 = record2;
  storedMark = state.saveMark;
  const bool copyAhead = copyIsAhead(record2);
  copyMirrorsStore = !copyAhead && record2 == Record2::Ours && copy.saveMark == storedMark &&
                     copy.checksum == copyChecksum(copy) && sameState(copy.state, state);
  if (copyAhead) state = copy.state;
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

// A new store: record 0, and behind it, while it holds no bookmark, records 1 and 2, which a
// cut while the file grows would lose with it. Otherwise slot 9 goes into record 0, and a later
// save rebuilds the store with records 1 and 2. Each goes only where the next record belongs: a
// write the host lost may have left no store, where a write would make one of it.
void createStore() {
  savedState.saveMark = storedMark;
  copyMirrorsStore = false;
  storedRecord2 = Record2::Missing;
  record0Capacity = 0;
  const PositionRecord& slot9 = *bookmarkSlot(kSlot9);
  const bool bookmarkInRecord0 = record0HoldsBookmark(savedState);
  if (bookmarkInRecord0) putSpareSlot9(savedState, slot9);
  recordWrite(stateFileId, kStateRecord, kStateRecordSize, &savedState);
  std::uint16_t capacity = 0;
  if (recordLocate(stateFileId, kStateRecord, nullptr, &capacity, nullptr, nullptr) !=
      LocateResult::Found)
    return;
  record0Capacity = capacity;
  if (bookmarkInRecord0 || !isNextFree(kExtensionRecord)) return;
  writeRecord1(slot9);
  if (!isNextFree(kCopyRecord)) return;
  putCopy(savedState);
  if (recordWrite(stateFileId, kCopyRecord, kCopyRecordSize, &copy) == kCopyRecordSize) {
    copyMirrorsStore = true;
    storedRecord2 = Record2::Ours;
  }
}

// The store again, behind the file's end, with a record 0 that holds the whole state and the
// records 1 and 2 it lacks: record 1 with the slot 9 that record 0 holds, record 2 a copy that
// holds no save (its checksum fails). storedState carries the bytes. True when it was rebuilt.
bool rebuildStore(Record1 record1, Record2 record2) {
  AppendedRecord appended[2];
  std::int32_t count = 0;
  if (record2 == Record2::Missing) {
    if (record1 == Record1::Appendable) {
      extension = SavedStateExtension{};
      extension.version = kExtensionVersion;
      extension.slot9 = spareSlot9(savedState);
      appended[count++] = {kExtensionRecordSize, &extension};
    }
    copy = SavedStateCopy{};
    copy.version = kCopyVersion;
    copy.saveMark = storedMark;
    copy.checksum = ~copyChecksum(copy);
    appended[count++] = {kCopyRecordSize, &copy};
  }
  copyMirrorsStore = false;
  if (!recordStoreRebuild(stateFileId, kStateRecordSize, appended, count, &storedState,
                          static_cast<std::int32_t>(sizeof storedState)))
    return false;
  if (record0Capacity < kStateRecordSize) record0Capacity = kStateRecordSize;
  return true;
}

void writeRecord0Whole() { recordWrite(stateFileId, kStateRecord, kStateRecordSize, &savedState); }

// Records 0 and 1 from `state`, record 0's first 16 bytes, which end in the mark, last.
void writeRecords0And1(const SavedState& state, Record1 record1) {
  recordWriteRange(stateFileId, kStateRecord, kStateRecordSize, &state, kStateHeadSize,
                   kStateRecordSize);
  const PositionRecord& slot9 = state.slots[kSlot9 - 1];
  if (record1 == Record1::Known && !samePosition(extension.slot9, slot9)) writeRecord1(slot9);
  recordWriteRange(stateFileId, kStateRecord, kStateRecordSize, &state, 0, kStateHeadSize);
  storedMark = state.saveMark;
}

// Writes the copy's state into records 0 and 1, reading them back before the mark goes in, and
// the mark too: the host does not report a write it lost, and once record 0 holds the mark the
// copy no longer counts. False when one of them did not land; the copy then stays ahead.
bool finishCopiedSave(Record1& record1) {
  recordWriteRange(stateFileId, kStateRecord, kStateRecordSize, &copy.state, kStateHeadSize,
                   kStateRecordSize);
  const PositionRecord& slot9 = copy.state.slots[kSlot9 - 1];
  if (record1 == Record1::Known && !samePosition(extension.slot9, slot9)) writeRecord1(slot9);
  const auto* wanted = reinterpret_cast<const std::uint8_t*>(&copy.state);
  const auto* stored = reinterpret_cast<const std::uint8_t*>(&storedState);
  const auto landed = [&](std::int32_t from, std::int32_t to) {
    return recordRead(stateFileId, kStateRecord, kStateRecordSize, &storedState) ==
               kStateRecordSize &&
           bytesEqual(stored + from, wanted + from, to - from);
  };
  if (!landed(kStateHeadSize, kStateRecordSize)) return false;
  record1 = readRecord1();
  if (record1 == Record1::Unreadable ||
      (record1 == Record1::Known && !samePosition(extension.slot9, slot9)))
    return false;
  recordWriteRange(stateFileId, kStateRecord, kStateRecordSize, &copy.state, 0, kStateHeadSize);
  if (!landed(0, kStateHeadSize)) return false;
  storedMark = copy.saveMark;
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
  return read == StoreRead::Read;
}

// A store that cannot be read is left as it is: the next save that can read it writes it all.
void storeSavedState() {
  if (!storeRead && !takeInStore()) return;
  Record1 record1 = readRecord1();
  if (record1 == Record1::Unreadable) return;
  if (record1 == Record1::NoRecord0) {
    createStore();
    return;
  }
  // The mark record 0 holds: a write of the last save's that the host lost may have kept it from
  // the store, whose copy is then the only whole state. A record 0 shorter than its mark holds 0.
  storedState.saveMark = 0;
  if (recordRead(stateFileId, kStateRecord, kStateHeadSize, &storedState) < 0) return;
  storedMark = storedState.saveMark;
  Record2 record2 = storedRecord2;
  const bool tooSmall = record0Capacity < kStateRecordSize;
  if ((tooSmall || record2 == Record2::Missing) && rebuildStore(record1, record2)) {
    record1 = readRecord1();
    record2 = readRecord2();
    if (record1 == Record1::Unreadable || record2 == Record2::Unreadable) return;
    storedRecord2 = record2;
  }
  const PositionRecord& slot9 = *bookmarkSlot(kSlot9);
  if (record1 != Record1::Known) putSpareSlot9(savedState, slot9);
  if (record2 != Record2::Ours || record0Capacity < kStateRecordSize) {
    savedState.saveMark = storedMark;
    copyMirrorsStore = false;
    writeRecord0Whole();
    if (record1 == Record1::Known && !samePosition(extension.slot9, slot9)) writeRecord1(slot9);
    return;
  }
  // A save that a cut or a lost write kept from finishing is finished first: until record 0
  // holds its mark, its copy is the only whole state in the store. The copy is then read again,
  // since the host may have lost the write of the one this run last made.
  if (copy.saveMark == static_cast<std::uint16_t>(storedMark + 1)) {
    record2 = readRecord2();
    if (record2 == Record2::Unreadable) return;
    storedRecord2 = record2;
  }
  if (copyIsAhead(record2)) {
    if (!finishCopiedSave(record1)) return;
    copyMirrorsStore = true;
  }
  // A move that changes nothing writes records 0 and 1 again as they are, which a cut cannot
  // tear, and leaves the file as it was.
  savedState.saveMark = storedMark;
  const bool unchanged =
      copyMirrorsStore && copy.saveMark == storedMark && sameState(copy.state, savedState);
  if (!unchanged) {
    savedState.saveMark = static_cast<std::uint16_t>(storedMark + 1);
    putCopy(savedState);
    recordWriteRange(stateFileId, kCopyRecord, kCopyRecordSize, &copy, 0, kCopyRecordSize);
  }
  writeRecords0And1(savedState, record1);
  copyMirrorsStore = true;
}

void saveStateLibrary() {
  savedState.state = static_cast<std::uint32_t>(SavedScreen::Library);
  for (std::int32_t i = 0; i < kBookIdSize; ++i) savedState.selectedBookId[i] = currentBook.id[i];
  storeSavedState();
}

}  // namespace vexo
