// The record store: a numbered file holding records 0, 1, 2, ... back to back, each a 2-byte
// capacity, a 2-byte used length and `capacity` data bytes, followed by an 8-byte trailer
// (the offset of record 0, then kRecordStoreMagic). Numbers are little-endian. Every operation
// opens the file, does its work and closes it again.
//
// Damaged stores: a record belongs to the list only when its 4 header bytes and its whole
// capacity end at or before the trailer; the first record that does not ends the list there, as
// does a directoryOffset at or past the trailer. So a write never reaches into the trailer:
// - a record in the list is overwritten within its capacity;
// - a first record (n = 0 is the next free one) is written where the trailer stood, and the new
//   trailer points at it, which mends a damaged start of the list;
// - a later record is appended only when the list ends exactly at the trailer; behind a damaged
//   record it is not written (-1), since that record would take it in once the file grew.
// A record whose used length exceeds its capacity reads as holding `capacity` bytes.
#pragma once

#include <cstdint>

namespace vexo {

inline constexpr std::uint8_t kRecordStoreMagic[4] = {0x7F, 0x41, 0x5A, 0x53};
inline constexpr std::uint32_t kRecordStoreTrailerSize = 8;
inline constexpr std::uint32_t kRecordHeaderSize = 4;
inline constexpr std::int32_t kMaxRecordLength = 65535;

// The result of recordLocate for record n in a store of m records; a positive value is m + 1,
// given when n > m. Unreadable: a read of the file came back short, so whether and what it
// stores is not known.
enum class LocateResult : std::int32_t {
  Found = 0,
  NotAStore = -1,
  NextFree = -2,
  Unreadable = -3
};

// Walks the record headers up to record n. Each output may be null. `directoryOffset` is
// delivered whenever the file is a store; `position` (the offset of the record's capacity field),
// `capacity` and `used` only when the record is found. A negative n names no record: the walk
// goes to the end of the list, as for the largest n.
LocateResult recordLocate(std::int32_t fileId, std::int32_t n, std::uint32_t* position,
                          std::uint16_t* capacity, std::uint16_t* used,
                          std::uint32_t* directoryOffset);

// Delivers min(maxLen, used) bytes of record n into buffer and reports that count; -1, with the
// buffer untouched, when record n does not exist or the file is Unreadable, and -1 too when the
// host delivered the bytes short (the buffer may then hold some of them). A negative maxLen
// delivers nothing. The buffer must be module state: the host writes into it.
std::int32_t recordRead(std::int32_t fileId, std::int32_t n, std::int32_t maxLen, void* buffer);

// Overwrites record n in place (cut to its capacity), appends it when it is the next free record,
// or, when the file is no store yet, makes a store at its end with the data as record 0. Reports
// the number of bytes written; -1 when nothing was written: n beyond the next free record (or
// behind a damaged one), len outside 0 to 65535, a file that is Unreadable, or an append the
// disk had no room for. The data must be module state: the host reads from it.
std::int32_t recordWrite(std::int32_t fileId, std::int32_t n, std::int32_t len, const void* data);

// The number of records; 0 when the file is not a store or is Unreadable.
std::int32_t recordCount(std::int32_t fileId);

}  // namespace vexo
