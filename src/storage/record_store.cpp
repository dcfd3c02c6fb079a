#include "storage/record_store.h"

#include <limits>

#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {
namespace {

// The host reads into and writes from this buffer, so it lives in module state. It holds a
// record header or a trailer whole, so that each goes to the host in one write.
VEXO_STATE std::uint8_t fieldBytes[kRecordStoreTrailerSize];

std::uint32_t littleEndianAt(const std::uint8_t* bytes, std::int32_t count) {
  std::uint32_t value = 0;
  for (std::int32_t i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void putLittleEndian(std::uint32_t value, std::int32_t at, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    fieldBytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Up to 4 bytes at `position` into fieldBytes; a read the host delivers short clears `whole`.
const std::uint8_t* readField(HostWord handle, std::uint32_t position, std::int32_t count,
                              bool& whole) {
  for (std::uint8_t& byte : fieldBytes) byte = 0;
  fileSeek(handle, position, kSeekFromStart);
  if (fileRead(handle, count, fieldBytes) != count) whole = false;
  return fieldBytes;
}

// The host does not say how much of a write it stored, and a write it failed moves the file's
// position by less than its length. So a write over bytes worth keeping goes to a position of its
// own, where a failure leaves the old bytes rather than shifting the writes after it.
void writeAt(HostWord handle, std::uint32_t position, const void* bytes, std::uint32_t count) {
  fileSeek(handle, position, kSeekFromStart);
  fileWrite(handle, static_cast<std::int32_t>(count), bytes);
}

void putRecordHeader(std::uint32_t capacity, std::uint32_t used) {
  putLittleEndian(capacity, 0, 2);
  putLittleEndian(used, 2, 2);
}

// A header and a trailer go to the host in one write each, whole or not at all when it fails.
void writeRecordHeader(HostWord handle, std::uint32_t capacity, std::uint32_t used) {
  putRecordHeader(capacity, used);
  fileWrite(handle, kRecordHeaderSize, fieldBytes);
}

void writeTrailer(HostWord handle, std::uint32_t directoryOffset) {
  putLittleEndian(directoryOffset, 0, 4);
  for (int i = 0; i < 4; ++i) fieldBytes[4 + i] = kRecordStoreMagic[i];
  fileWrite(handle, kRecordStoreTrailerSize, fieldBytes);
}

// At the file's position: a new record and the trailer, where no record is lost if they fail.
void writeRecordAndTrailer(HostWord handle, std::uint32_t length, const void* data,
                           std::uint32_t directoryOffset) {
  writeRecordHeader(handle, length, length);
  fileWrite(handle, static_cast<std::int32_t>(length), data);
  writeTrailer(handle, directoryOffset);
}

// The records before the trailer hold data worth keeping, and a power cut in the middle of a write
// over the trailer would leave no magic at the end: the whole store would read as none. So the
// file first grows at its end by everything of the new record after its first 8 bytes, and the
// new trailer; only then do those 8 bytes go where the old trailer stood. Until then the old
// trailer reads as the header of a junk record behind the others, which keep their place. The
// final bytes are those of a write in file order.
// A full disk may take none or only part of the growth. The old trailer is then left alone, and
// a part that landed is covered by a copy of it at the new end, over bytes the file has: the
// records keep their place, with at most a junk record behind them. False when the growth did
// not land whole; the record is then not written.
bool appendBehindRecords(HostWord handle, std::int32_t fileId, std::uint32_t trailerAt,
                         std::uint32_t length, const void* data, std::uint32_t directoryOffset) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint32_t headLength = kRecordStoreTrailerSize - kRecordHeaderSize;
  const std::uint32_t oldSize = trailerAt + kRecordStoreTrailerSize;
  fileSeek(handle, oldSize, kSeekFromStart);
  fileWrite(handle, static_cast<std::int32_t>(length - headLength), bytes + headLength);
  writeTrailer(handle, directoryOffset);
  const std::uint32_t size = fileSize(fileId);
  if (size != oldSize + (length - headLength) + kRecordStoreTrailerSize) {
    if (size > oldSize) {
      fileSeek(handle, size - kRecordStoreTrailerSize, kSeekFromStart);
      writeTrailer(handle, directoryOffset);
    }
    return false;
  }
  // One write: it lands whole, or the old trailer stays a junk record of its own.
  putRecordHeader(length, length);
  for (std::uint32_t i = 0; i < headLength; ++i) fieldBytes[kRecordHeaderSize + i] = bytes[i];
  writeAt(handle, trailerAt, fieldBytes, kRecordStoreTrailerSize);
  return true;
}

struct Location {
  LocateResult result;
  std::uint32_t directoryOffset;
  // Of record n when found; otherwise where the walk stopped: the trailer for a sound list, a
  // copy of it, or the first record that does not lie whole before it.
  std::uint32_t position;
  std::uint16_t capacity;
  std::uint16_t used;
  // The end of the trailer; a copy of it that a cut left short may follow, up to the file's end.
  std::uint32_t storeEnd;
  std::uint8_t trailer[kRecordStoreTrailerSize];
  // The list ends at the trailer or at a copy of it, so the file may grow behind it.
  bool soundList;
  std::uint32_t fileSize;
};

// Where the store of a file of `size` bytes ends: at the file's end when that is the magic, or
// before the first 1 to 7 bytes of a copy of the trailer that a cut growth left. 0: no store.
std::uint32_t storeEndOf(HostWord handle, std::uint32_t size, bool& whole) {
  if (sameBytes(readField(handle, size - 4, 4, whole), kRecordStoreMagic, 4)) return size;
  if (!whole) return 0;
  // The last 15 bytes at most: a trailer and a copy of it cut short.
  constexpr std::uint32_t kTail = kRecordStoreTrailerSize * 2 - 1;
  const std::uint32_t tailLength = size < kTail ? size : kTail;
  std::uint8_t tail[kTail];
  for (std::uint32_t at = 0; at < tailLength; at += 4) {
    const std::uint32_t count = tailLength - at < 4 ? tailLength - at : 4;
    const std::uint8_t* read =
        readField(handle, size - tailLength + at, static_cast<std::int32_t>(count), whole);
    for (std::uint32_t i = 0; i < count; ++i) tail[at + i] = read[i];
  }
  if (!whole) return 0;
  for (std::uint32_t cut = 1; cut < kRecordStoreTrailerSize; ++cut) {
    if (tailLength < kRecordStoreTrailerSize + cut) break;
    const std::uint8_t* trailer = tail + tailLength - cut - kRecordStoreTrailerSize;
    if (sameBytes(trailer + 4, kRecordStoreMagic, 4) &&
        sameBytes(trailer + kRecordStoreTrailerSize, trailer, cut))
      return size - cut;
  }
  return 0;
}

// Every read lies within the file, so one that the host delivers short makes the file
// Unreadable: what it holds is not known, and it is neither read nor written.
Location locate(std::int32_t fileId, std::int32_t n) {
  Location location{LocateResult::NotAStore, 0, 0, 0, 0, 0, {}, false, 0};
  const std::uint32_t size = fileSize(fileId);
  location.fileSize = size;
  if (size < kRecordStoreTrailerSize) return location;
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  bool whole = true;
  const std::uint32_t storeEnd = storeEndOf(handle, size, whole);
  if (storeEnd == 0) {
    fileClose(handle);
    if (!whole) location.result = LocateResult::Unreadable;
    return location;
  }
  location.storeEnd = storeEnd;
  const std::uint32_t listEnd = storeEnd - kRecordStoreTrailerSize;
  const std::uint8_t* offsetBytes = readField(handle, listEnd, 4, whole);
  for (std::uint32_t i = 0; i < 4; ++i) location.trailer[i] = offsetBytes[i];
  for (std::uint32_t i = 0; i < 4; ++i) location.trailer[4 + i] = kRecordStoreMagic[i];
  location.directoryOffset = littleEndianAt(location.trailer, 4);

  const std::int32_t last = n < 0 ? std::numeric_limits<std::int32_t>::max() : n;
  std::uint32_t position = location.directoryOffset;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
  bool atCopy = false;
  // Every record consumed advances by at least 4 bytes below listEnd, so i stays far from
  // overflowing even when last is the largest int.
  std::int32_t i = 0;
  while (whole && i <= last && position < listEnd) {
    if (listEnd - position < kRecordHeaderSize) break;  // header reaches into the trailer
    const std::uint8_t* header = readField(handle, position, 4, whole);
    capacity = littleEndianAt(header, 2);
    used = littleEndianAt(header + 2, 2);
    if (i > 0 && listEnd - position >= kRecordStoreTrailerSize &&
        sameBytes(header, location.trailer, 4)) {
      atCopy = sameBytes(readField(handle, position + 4, 4, whole), kRecordStoreMagic, 4);
      if (atCopy) break;
    }
    if (capacity > listEnd - position - kRecordHeaderSize) break;  // data does
    if (i < last) position += kRecordHeaderSize + capacity;
    ++i;
  }
  fileClose(handle);
  if (!whole) {
    location.result = LocateResult::Unreadable;
    return location;
  }

  location.position = position;
  location.soundList = atCopy || position == listEnd;
  if (i < last) {
    location.result = static_cast<LocateResult>(i + 1);
  } else if (i == last) {
    location.result = LocateResult::NextFree;
  } else {
    location.result = LocateResult::Found;
    location.capacity = static_cast<std::uint16_t>(capacity);
    location.used = static_cast<std::uint16_t>(used);
  }
  return location;
}

// A copy of the trailer that a cut growth left short is completed, so the file ends in the magic
// again for every reader, when the list ends at the trailer or a copy of it: behind a damaged
// record, the file's growth could make that record fit.
bool completesCutCopy(std::int32_t fileId, const Location& location) {
  return location.fileSize > location.storeEnd && locate(fileId, -1).soundList;
}

// A disk without room leaves the copy as short as it was, or shorter.
void completeCutCopy(HostWord handle, const Location& location) {
  const std::uint32_t size = location.fileSize;
  const std::uint32_t cut = size - location.storeEnd;
  for (std::uint32_t i = cut; i < kRecordStoreTrailerSize; ++i)
    fieldBytes[i - cut] = location.trailer[i];
  writeAt(handle, size, fieldBytes, kRecordStoreTrailerSize - cut);
}

// The offset of a store written at or behind `from`, which differs from directoryOffset in one
// byte: written last, that byte points the trailer at the new store, and a cut leaves it at the
// old one or the new one, never between. False when no such offset lies within 32 bits.
bool switchableOffset(std::uint32_t directoryOffset, std::uint32_t from, std::uint32_t& offset,
                      std::uint32_t& byteIndex) {
  bool found = false;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint32_t shift = 8 * i;
    const std::uint32_t below = directoryOffset & ((std::uint32_t{1} << shift) - 1);
    const std::uint32_t above =
        i == 3 ? 0 : directoryOffset & ~((std::uint32_t{1} << (shift + 8)) - 1);
    // directoryOffset lies before `from`, so the byte that reaches it is above the one it has.
    const std::uint32_t missing = from - above - below;
    const std::uint32_t byte =
        (missing >> shift) + ((missing & ((std::uint32_t{1} << shift) - 1)) != 0 ? 1 : 0);
    if (byte > 0xFF) continue;
    const std::uint32_t candidate = above + (byte << shift) + below;
    if (!found || candidate < offset) {
      offset = candidate;
      byteIndex = i;
      found = true;
    }
  }
  return found;
}

// Reads `count` bytes at `position` into buffer, in a call of its own; false when they came back
// short.
bool readAt(std::int32_t fileId, std::uint32_t position, void* buffer, std::uint32_t count) {
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  fileSeek(handle, position, kSeekFromStart);
  const bool whole = fileRead(handle, static_cast<std::int32_t>(count), buffer) ==
                     static_cast<std::int32_t>(count);
  fileClose(handle);
  return whole;
}

void writeInOwnCall(std::int32_t fileId, std::uint32_t position, const void* bytes,
                    std::uint32_t count) {
  const HostWord handle = fileOpen(fileId, kFileModeUpdate);
  writeAt(handle, position, bytes, count);
  fileClose(handle);
}

// One record of the new store: its header, and where its data comes from.
struct RebuiltRecord {
  std::uint32_t capacity;
  std::uint32_t used;
  std::uint32_t length;        // data bytes written
  std::uint32_t sourceLength;  // of them, taken from the old record or the appended data
  std::uint32_t zeroFrom;      // and of those, the ones from zeroFrom to zeroTo are written as 0
  std::uint32_t zeroTo;
  std::uint32_t oldPosition;  // of the old record's header; unused for an appended record
  const std::uint8_t* appended;
};

// Writes the data of a record of the new store at `position` in pieces of scratch, or checks
// that it landed: the check then reads the bytes wanted and the new ones side by side.
bool moveRecordData(std::int32_t fileId, const RebuiltRecord& record, std::uint32_t position,
                    std::uint8_t* scratch, std::uint32_t scratchSize, bool check) {
  const std::uint32_t piece = check ? scratchSize / 2 : scratchSize;
  for (std::uint32_t done = 0; done < record.length; done += piece) {
    const std::uint32_t count = record.length - done < piece ? record.length - done : piece;
    const std::uint32_t fromSource = record.sourceLength <= done ? 0
                                     : record.sourceLength - done < count
                                         ? record.sourceLength - done
                                         : count;
    if (record.appended) {
      for (std::uint32_t i = 0; i < fromSource; ++i) scratch[i] = record.appended[done + i];
    } else if (fromSource > 0 && !readAt(fileId, record.oldPosition + kRecordHeaderSize + done,
                                         scratch, fromSource)) {
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t at = done + i;
      if (i >= fromSource || (at >= record.zeroFrom && at < record.zeroTo)) scratch[i] = 0;
    }
    const std::uint32_t to = position + kRecordHeaderSize + done;
    if (!check) {
      writeInOwnCall(fileId, to, scratch, count);
    } else if (!readAt(fileId, to, scratch + piece, count) ||
               !sameBytes(scratch, scratch + piece, count)) {
      return false;
    }
  }
  return true;
}

}  // namespace

LocateResult recordLocate(std::int32_t fileId, std::int32_t n, std::uint32_t* position,
                          std::uint16_t* capacity, std::uint16_t* used,
                          std::uint32_t* directoryOffset) {
  const Location location = locate(fileId, n);
  if (location.result == LocateResult::NotAStore || location.result == LocateResult::Unreadable)
    return location.result;
  if (directoryOffset) *directoryOffset = location.directoryOffset;
  if (location.result == LocateResult::Found) {
    if (position) *position = location.position;
    if (capacity) *capacity = location.capacity;
    if (used) *used = location.used;
  }
  return location.result;
}

std::int32_t recordRead(std::int32_t fileId, std::int32_t n, std::int32_t maxLen, void* buffer) {
  const Location location = locate(fileId, n);
  if (location.result != LocateResult::Found) return -1;
  const std::int32_t valid = location.used < location.capacity ? location.used : location.capacity;
  std::int32_t len = maxLen < 0 ? 0 : maxLen;
  if (len > valid) len = valid;
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  fileSeek(handle, location.position + kRecordHeaderSize, kSeekFromStart);
  const std::int32_t delivered = fileRead(handle, len, buffer);
  fileClose(handle);
  return delivered == len ? len : -1;
}

std::int32_t recordWrite(std::int32_t fileId, std::int32_t n, std::int32_t len, const void* data) {
  // The 16-bit capacity and used fields cannot hold more.
  if (len < 0 || len > kMaxRecordLength) return -1;
  const Location location = locate(fileId, n);
  const std::uint32_t size = location.fileSize;
  // A store that could not be read could be written only blindly: over its records, or with a
  // new store behind it that would hide them.
  if (location.result == LocateResult::Unreadable) return -1;
  const std::uint32_t trailerAt = location.storeEnd - kRecordStoreTrailerSize;
  const auto length = static_cast<std::uint32_t>(len);
  const bool completeCopy =
      location.result == LocateResult::Found && completesCutCopy(fileId, location);
  const HostWord handle = fileOpen(fileId, kFileModeUpdate);
  std::int32_t written = -1;
  switch (location.result) {
    case LocateResult::Found: {
      if (completeCopy) completeCutCopy(handle, location);
      // The data first: a used length that grows before it would show, to a cut between the
      // two, the bytes that lay behind the old one.
      const std::uint32_t kept = length < location.capacity ? length : location.capacity;
      writeAt(handle, location.position + kRecordHeaderSize, data, kept);
      putRecordHeader(location.capacity, kept);
      writeAt(handle, location.position, fieldBytes, kRecordHeaderSize);
      written = static_cast<std::int32_t>(kept);
      break;
    }
    case LocateResult::NextFree:
      // A first record goes where the trailer stood and the trailer points at it: for a sound
      // store that is where directoryOffset points already, a damaged one is mended. A later
      // record follows only a list that ends at the trailer; behind a damaged record it would
      // be read as part of that record once the file grew.
      if (n > 0 && location.position == trailerAt && length >= kRecordHeaderSize) {
        if (appendBehindRecords(handle, fileId, trailerAt, length, data, location.directoryOffset))
          written = len;
      } else if (n == 0 || location.position == trailerAt) {
        fileSeek(handle, trailerAt, kSeekFromStart);
        writeRecordAndTrailer(handle, length, data, n == 0 ? trailerAt : location.directoryOffset);
        written = len;
      }
      break;
    case LocateResult::NotAStore:
      // Whatever the file held stays in front of the store.
      fileSeek(handle, size, kSeekFromStart);
      writeRecordAndTrailer(handle, length, data, size);
      written = len;
      break;
    default:
      break;
  }
  fileClose(handle);
  return written;
}

std::int32_t recordWriteRange(std::int32_t fileId, std::int32_t n, std::int32_t len,
                              const void* data, std::int32_t from, std::int32_t to) {
  if (from < 0 || to < from || len < to || len > kMaxRecordLength) return -1;
  const Location location = locate(fileId, n);
  if (location.result != LocateResult::Found) return -1;
  const std::uint32_t kept = static_cast<std::uint32_t>(len) < location.capacity
                                 ? static_cast<std::uint32_t>(len)
                                 : location.capacity;
  const std::uint32_t end =
      static_cast<std::uint32_t>(to) < kept ? static_cast<std::uint32_t>(to) : kept;
  const auto start = static_cast<std::uint32_t>(from);
  const bool completeCopy = completesCutCopy(fileId, location);
  const HostWord handle = fileOpen(fileId, kFileModeUpdate);
  if (completeCopy) completeCutCopy(handle, location);
  if (start < end) {
    writeAt(handle, location.position + kRecordHeaderSize + start,
            static_cast<const std::uint8_t*>(data) + start, end - start);
  }
  // After the data, as in recordWrite; the header as it stands need not be written again.
  if (location.used != kept) {
    putRecordHeader(location.capacity, kept);
    writeAt(handle, location.position, fieldBytes, kRecordHeaderSize);
  }
  fileClose(handle);
  return static_cast<std::int32_t>(kept);
}

std::int32_t recordCount(std::int32_t fileId) {
  const auto r = static_cast<std::int32_t>(recordLocate(
      fileId, std::numeric_limits<std::int32_t>::max(), nullptr, nullptr, nullptr, nullptr));
  return r - 1 < 0 ? 0 : r - 1;
}

// The file first grows, at its end, by copies of the trailer: a cut leaves the old store and
// copies of its trailer, the last one maybe short, which the reading rules read past. The new
// store is then written over the copies (the last one stays), and read back; until the last
// byte switches the trailer, the old store is the one read.
bool recordStoreRebuild(std::int32_t fileId, std::int32_t record0Capacity,
                        const AppendedRecord* appended, std::int32_t appendedCount, void* scratch,
                        std::int32_t scratchSize) {
  if (record0Capacity < 0 || record0Capacity > kMaxRecordLength || appendedCount < 0 ||
      scratchSize < static_cast<std::int32_t>(2 * kRecordStoreTrailerSize))
    return false;
  for (std::int32_t j = 0; j < appendedCount; ++j) {
    if (appended[j].length < 0 || appended[j].length > kMaxRecordLength) return false;
  }
  const Location end = locate(fileId, -1);
  const std::uint32_t size = end.fileSize;
  if (static_cast<std::int32_t>(end.result) < 2 || !end.soundList) return false;
  const auto count = static_cast<std::int32_t>(end.result) - 1;

  // The new store's size, from the old records' headers and the appended lengths.
  std::uint64_t records = 0;
  std::uint32_t lastCapacity = 0;
  {
    const HostWord handle = fileOpen(fileId, kFileModeRead);
    bool whole = true;
    std::uint32_t position = end.directoryOffset;
    for (std::int32_t i = 0; i < count && whole; ++i) {
      const std::uint32_t capacity = littleEndianAt(readField(handle, position, 4, whole), 2);
      lastCapacity = i == 0 && capacity < static_cast<std::uint32_t>(record0Capacity)
                         ? static_cast<std::uint32_t>(record0Capacity)
                         : capacity;
      records += kRecordHeaderSize + lastCapacity;
      position += kRecordHeaderSize + capacity;
    }
    fileClose(handle);
    if (!whole) return false;
  }
  for (std::int32_t j = 0; j < appendedCount; ++j) {
    lastCapacity = static_cast<std::uint32_t>(appended[j].length);
    records += kRecordHeaderSize + lastCapacity;
  }
  std::uint32_t newOffset = 0;
  std::uint32_t switchByte = 0;
  if (!switchableOffset(end.directoryOffset, size, newOffset, switchByte)) return false;
  // The growth is whole copies of the trailer, continuing one that a cut left short; the last
  // record takes the bytes that make it so.
  const std::uint64_t unpadded = newOffset + records + kRecordStoreTrailerSize;
  const std::uint64_t padding =
      (kRecordStoreTrailerSize - (unpadded - end.storeEnd) % kRecordStoreTrailerSize) %
      kRecordStoreTrailerSize;
  const std::uint64_t newSize = unpadded + padding;
  if (lastCapacity + padding > static_cast<std::uint64_t>(kMaxRecordLength) ||
      newSize > std::numeric_limits<std::uint32_t>::max())
    return false;

  auto* pattern = static_cast<std::uint8_t*>(scratch);
  const std::uint32_t piece =
      static_cast<std::uint32_t>(scratchSize) / kRecordStoreTrailerSize * kRecordStoreTrailerSize;
  const std::uint32_t phase = size - end.storeEnd;
  for (std::uint32_t i = 0; i < piece; ++i)
    pattern[i] = end.trailer[(phase + i) % kRecordStoreTrailerSize];
  // Each piece at the end as the last one left it: past a piece the host lost, the next would
  // leave a gap that is no copy of the trailer.
  const auto growth = static_cast<std::uint32_t>(newSize - size);
  for (std::uint32_t done = 0; done < growth; done += piece) {
    const std::uint32_t length = growth - done < piece ? growth - done : piece;
    writeInOwnCall(fileId, size + done, pattern, length);
    if (fileSize(fileId) != size + done + length) return false;
  }

  // Written, then read back, record by record in the new store's order.
  for (std::int32_t pass = 0; pass < 2; ++pass) {
    const bool check = pass == 1;
    std::uint32_t oldPosition = end.directoryOffset;
    std::uint32_t position = newOffset;
    const std::int32_t total = count + appendedCount;
    for (std::int32_t i = 0; i < total; ++i) {
      RebuiltRecord record{0, 0, 0, 0, 0, 0, oldPosition, nullptr};
      if (i < count) {
        std::uint8_t header[kRecordHeaderSize];
        if (!readAt(fileId, oldPosition, fieldBytes, kRecordHeaderSize)) return false;
        for (std::uint32_t b = 0; b < kRecordHeaderSize; ++b) header[b] = fieldBytes[b];
        record.sourceLength = littleEndianAt(header, 2);
        record.used = littleEndianAt(header + 2, 2);
        record.capacity = record.sourceLength;
        record.length = record.sourceLength;
        const auto room = static_cast<std::uint32_t>(record0Capacity);
        if (i == 0) {
          // The bytes record 0 did not hold read as 0, so that no later write of it, cut, shows
          // what lay there before.
          const std::uint32_t held =
              record.used < record.sourceLength ? record.used : record.sourceLength;
          if (held < room) {
            record.zeroFrom = held;
            record.zeroTo = room;
          }
          if (record.capacity < room) record.capacity = room;
          if (record.length < room) record.length = room;
        }
        oldPosition += kRecordHeaderSize + record.sourceLength;
      } else {
        const AppendedRecord& added = appended[i - count];
        record.sourceLength = static_cast<std::uint32_t>(added.length);
        record.used = record.sourceLength;
        record.capacity = record.sourceLength;
        record.length = record.sourceLength;
        record.appended = static_cast<const std::uint8_t*>(added.data);
      }
      if (i == total - 1) record.capacity += static_cast<std::uint32_t>(padding);
      if (!check) {
        putRecordHeader(record.capacity, record.used);
        writeInOwnCall(fileId, position, fieldBytes, kRecordHeaderSize);
      } else {
        if (!readAt(fileId, position, fieldBytes, kRecordHeaderSize) ||
            littleEndianAt(fieldBytes, 2) != record.capacity ||
            littleEndianAt(fieldBytes + 2, 2) != record.used)
          return false;
      }
      if (!moveRecordData(fileId, record, position, pattern,
                          static_cast<std::uint32_t>(scratchSize), check))
        return false;
      position += kRecordHeaderSize + record.capacity;
    }
  }
  const std::uint32_t switchAt =
      static_cast<std::uint32_t>(newSize) - kRecordStoreTrailerSize + switchByte;
  const auto newByte = static_cast<std::uint8_t>(newOffset >> (8 * switchByte));
  fieldBytes[0] = newByte;
  writeInOwnCall(fileId, switchAt, fieldBytes, 1);
  return readAt(fileId, switchAt, fieldBytes, 1) && fieldBytes[0] == newByte;
}

}  // namespace vexo
