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
// A record whose used length exceeds its capacity reads as holding `capacity` bytes. A record is
// overwritten data first, header last, so that a cut never shows bytes beyond the used length.
//
// Stores that grow (recordStoreRebuild): no order of writes keeps the magic at the end of a file
// while it grows, so the file grows by copies of its trailer, and two rules read past them:
// - a record after record 0 whose first 8 bytes repeat the trailer ends the list: the copies
//   behind the records are not taken for records;
// - a file that ends in a trailer and the first 1 to 7 bytes of a copy of it is the store of
//   that trailer: the copy was cut short. The next write completes it, unless the list ends
//   before the trailer, where the growth could make a damaged record fit.
// Readers that do not know these rules read record 0 as before, and take a file whose growth was
// cut short for no store.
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

// Part of recordWrite for a record that exists: bytes `from` to `to` of the len bytes of data
// are written in place, cut to the capacity, and the used length becomes len, so that a save can
// write the bytes that certify it last. Never appends. Reports the number of data bytes the
// record now takes as used; -1 when record n does not exist, the file is Unreadable, or not
// 0 <= from <= to <= len <= 65535. The data must be module state.
std::int32_t recordWriteRange(std::int32_t fileId, std::int32_t n, std::int32_t len,
                              const void* data, std::int32_t from, std::int32_t to);

// The number of records; 0 when the file is not a store or is Unreadable.
std::int32_t recordCount(std::int32_t fileId);

// A record appended by recordStoreRebuild: `length` bytes at `data`, which must be module state.
struct AppendedRecord {
  std::int32_t length;
  const void* data;
};

// Writes the store again behind the end of the file, where there is room: record 0 with a
// capacity of at least record0Capacity and what it holds now, the other records as they are,
// then the appended records. The old store stays whole in front of the new one until a single
// byte, written last, points the trailer at the new one, so a power cut at any byte leaves one
// of the two. `scratch` (module state, at least 16 bytes) carries the bytes copied, which are
// read back before that last byte. True when the new store is in place; false, with the old one
// as it was, when the list does not end at the trailer, a read or a write failed, the disk had
// no room, or the store would outgrow the file's offsets.
bool recordStoreRebuild(std::int32_t fileId, std::int32_t record0Capacity,
                        const AppendedRecord* appended, std::int32_t appendedCount, void* scratch,
                        std::int32_t scratchSize);

}  // namespace vexo
