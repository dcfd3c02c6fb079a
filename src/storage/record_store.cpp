#include "storage/record_store.h"

#include <limits>

#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {
namespace {

// The host reads into and writes from this buffer, so it lives in module state. It holds a
// record header or a trailer whole, so that each goes to the host in one write.
VEXO_STATE std::uint8_t fieldBytes[kRecordStoreTrailerSize];

// A read the host delivers short clears `whole`.
std::uint32_t readLittleEndian(HostWord handle, std::int32_t count, bool& whole) {
  for (std::uint8_t& byte : fieldBytes) byte = 0;
  if (fileRead(handle, count, fieldBytes) != count) whole = false;
  std::uint32_t value = 0;
  for (std::int32_t i = count - 1; i >= 0; --i) value = (value << 8) | fieldBytes[i];
  return value;
}

void putLittleEndian(std::uint32_t value, std::int32_t at, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    fieldBytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The host does not say how much of a write it stored, and a write it failed moves the file's
// position by less than its length. So a write over bytes worth keeping goes to a position of its
// own, where a failure leaves the old bytes rather than shifting the writes after it.
void writeAt(HostWord handle, std::uint32_t position, const void* bytes, std::uint32_t count) {
  fileSeek(handle, position, kSeekFromStart);
  fileWrite(handle, static_cast<std::int32_t>(count), bytes);
}

bool magicAtEnd(HostWord handle, std::uint32_t size, bool& whole) {
  for (std::uint8_t& byte : fieldBytes) byte = 0;
  fileSeek(handle, size - 4, kSeekFromStart);
  if (fileRead(handle, 4, fieldBytes) != 4) {
    whole = false;
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    if (fieldBytes[i] != kRecordStoreMagic[i]) return false;
  }
  return true;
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
  // Of record n when found; otherwise where the walk stopped: the trailer for a sound list, or
  // the first record that does not lie whole before it.
  std::uint32_t position;
  std::uint16_t capacity;
  std::uint16_t used;
};

// Every read lies within the file, so one that the host delivers short makes the file
// Unreadable: what it holds is not known, and it is neither read nor written.
Location locate(std::int32_t fileId, std::int32_t n) {
  Location location{LocateResult::NotAStore, 0, 0, 0, 0};
  const std::uint32_t size = fileSize(fileId);
  if (size < kRecordStoreTrailerSize) return location;
  const HostWord handle = fileOpen(fileId, kFileModeRead);
  bool whole = true;
  if (!magicAtEnd(handle, size, whole)) {
    fileClose(handle);
    if (!whole) location.result = LocateResult::Unreadable;
    return location;
  }
  fileSeek(handle, size - kRecordStoreTrailerSize, kSeekFromStart);
  location.directoryOffset = readLittleEndian(handle, 4, whole);

  const std::int32_t last = n < 0 ? std::numeric_limits<std::int32_t>::max() : n;
  const std::uint32_t listEnd = size - kRecordStoreTrailerSize;
  std::uint32_t position = location.directoryOffset;
  std::uint32_t capacity = 0;
  std::uint32_t used = 0;
  // Every record consumed advances by at least 4 bytes below listEnd, so i stays far from
  // overflowing even when last is the largest int.
  std::int32_t i = 0;
  while (whole && i <= last && position < listEnd) {
    if (listEnd - position < kRecordHeaderSize) break;  // header reaches into the trailer
    fileSeek(handle, position, kSeekFromStart);
    capacity = readLittleEndian(handle, 2, whole);
    used = readLittleEndian(handle, 2, whole);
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
  const std::uint32_t size = fileSize(fileId);
  const Location location = locate(fileId, n);
  // A store that could not be read could be written only blindly: over its records, or with a
  // new store behind it that would hide them.
  if (location.result == LocateResult::Unreadable) return -1;
  const std::uint32_t trailerAt = size - kRecordStoreTrailerSize;
  const auto length = static_cast<std::uint32_t>(len);
  const HostWord handle = fileOpen(fileId, kFileModeUpdate);
  std::int32_t written = -1;
  switch (location.result) {
    case LocateResult::Found: {
      const std::uint32_t kept = length < location.capacity ? length : location.capacity;
      putRecordHeader(location.capacity, kept);
      writeAt(handle, location.position, fieldBytes, kRecordHeaderSize);
      writeAt(handle, location.position + kRecordHeaderSize, data, kept);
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

std::int32_t recordCount(std::int32_t fileId) {
  const auto r = static_cast<std::int32_t>(recordLocate(
      fileId, std::numeric_limits<std::int32_t>::max(), nullptr, nullptr, nullptr, nullptr));
  return r - 1 < 0 ? 0 : r - 1;
}

}  // namespace vexo
