// The saved state: the screen to resume, the book selected in the library, the reading position
// and nine bookmark slots, kept in the application's record store so each launch resumes where
// the user left off. Books are remembered by id, never by number.
//
// Record 0 holds the first 176 bytes of SavedState (through slot 8), the format stores have
// always had. Slot 9 lies beyond them and is kept in record 1, a SavedStateExtension of its own
// with a version and reserved room. In a store whose record 1 cannot take slot 9 (a store from
// before record 1, a record 1 of another version or too small for it, one that a full disk kept
// out) slot 9 lies in record 0's spare block instead, which readers that do not know this keep as
// it is. Numbers are little-endian in the file and the structs are read and written as they lie
// in memory, so this layout holds on little-endian targets only.
//
// Power cuts: a save first writes the whole state it is about to store into record 2, a
// SavedStateCopy with a checksum and the save's mark, then record 0 but for its first 16 bytes,
// then record 1, and last those 16 bytes, which end in the mark. A launch that finds the copy
// valid and its mark one ahead of record 0's knows that save did not finish, and loads the copy;
// otherwise records 0 and 1 hold what was saved last. Readers that do not know the mark keep it
// with the rest of record 0, so a store they saved in since reads as theirs. A cut thus leaves
// every slot and the position as they were or as the save wanted them. A store without record 2
// gets it, with record 1, from a rebuild of the store behind the file's end (as does a record 0
// too small for the state), which a cut at any byte leaves old or new; so does a new store, which
// takes all three records at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/book_container.h"

namespace vexo {

struct PositionRecord {
  std::uint8_t bookId[kBookIdSize];
  std::uint8_t spare[2];
  std::int32_t topLine;  // the line at the top of the page; any value may come from a file
};
static_assert(sizeof(PositionRecord) == 16);
static_assert(offsetof(PositionRecord, topLine) == 12);

inline constexpr std::int32_t kBookmarkSlotCount = 9;

// The screen to resume, as SavedState::state stores it; any other value resumes none.
enum class SavedScreen : std::uint32_t { Library = 4, Reading = 5 };

struct SavedState {
  std::uint32_t state;  // a SavedScreen
  std::uint8_t selectedBookId[kBookIdSize];
  std::uint16_t saveMark;  // the mark of the last save that was written whole
  PositionRecord position;
  std::uint8_t spareBlock[16];               // slot 9 when record 1 cannot take it, else as loaded
  PositionRecord slots[kBookmarkSlotCount];  // bookmark slot n at slots[n - 1]
};
static_assert(sizeof(SavedState) == 192);
static_assert(offsetof(SavedState, selectedBookId) == 4);
static_assert(offsetof(SavedState, saveMark) == 14);
static_assert(offsetof(SavedState, position) == 16);
static_assert(offsetof(SavedState, spareBlock) == 32);
static_assert(offsetof(SavedState, slots) == 48);
static_assert(offsetof(SavedState, slots) + 8 * sizeof(PositionRecord) == 176);

inline constexpr std::int32_t kStateRecord = 0;
inline constexpr std::int32_t kStateRecordSize = 176;  // header, position and slots 1 to 8
// Written last by a save: the screen, the library's book and the mark.
inline constexpr std::int32_t kStateHeadSize = 16;

// Record 1. Its capacity is fixed when it is first written, so it reserves room for later
// additions; a reader takes only the versions it knows.
struct SavedStateExtension {
  std::uint16_t version;
  std::uint8_t spare[2];
  PositionRecord slot9;
  std::uint8_t reserved[44];
};
static_assert(sizeof(SavedStateExtension) == 64);
static_assert(offsetof(SavedStateExtension, slot9) == 4);

inline constexpr std::int32_t kExtensionRecord = 1;
inline constexpr std::int32_t kExtensionRecordSize = 64;
inline constexpr std::uint16_t kExtensionVersion = 1;
// The bytes version 1 defines: a shorter record 1 is ignored.
inline constexpr std::int32_t kExtensionVersion1Size = 20;

// Record 2: the state a save is about to write, with the mark that record 0 gets once it is
// written. The checksum (CRC-32) covers the mark and the state.
struct SavedStateCopy {
  std::uint16_t version;
  std::uint16_t saveMark;
  std::uint32_t checksum;
  SavedState state;
};
static_assert(sizeof(SavedStateCopy) == 200);
static_assert(offsetof(SavedStateCopy, state) == 8);

inline constexpr std::int32_t kCopyRecord = 2;
inline constexpr std::int32_t kCopyRecordSize = 200;
inline constexpr std::uint16_t kCopyVersion = 1;

// All zero at start-up.
extern SavedState savedState;
// The file id of the application's record store, set by start-up before anything else runs.
extern std::int32_t stateFileId;

// Bookmark slot n, for n from 1 to 9; null for any other n.
PositionRecord* bookmarkSlot(std::int32_t n);

// Reads record 0 over the start of savedState (a short record fills only the start) and slot 9
// from record 1 when that holds a known version, else from record 0's spare block; or the whole
// state from record 2 when that is the copy of a save that a cut kept from finishing. False, with
// savedState untouched, when the store holds no record; false, with savedState all zero, when
// a read of the store failed or came back short. Such a store is not written until a save can
// read it: that save takes in its bookmarks but for the slots saved since.
bool loadSavedState();
// Writes the state: into record 2, then records 0 and 1, so that a cut leaves it old or new;
// record 1 only when slot 9 differs from what the store holds. A save that finds the store
// without records 1 and 2, or with a record 0 too small for the state, first rebuilds it with
// them. Where that cannot be done (a record 2 of another format, a full disk, a damaged list),
// record 0 is written whole in place, as stores always were. A new store takes records 1 and 2
// behind record 0 only while that holds no bookmark, so that no store holding one grows but by a
// rebuild. Writes nothing while a read of the store fails.
void storeSavedState();
// Saves the library screen: state Library, the selected book's id. The reading screen saves its
// own position (saveStateReading, with the screens).
void saveStateLibrary();

}  // namespace vexo
