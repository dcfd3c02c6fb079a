#include "text/book_stream.h"

#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {
namespace {

VEXO_STATE HostWord openHandle;
VEXO_STATE std::uint32_t openDataOffset;
// Handed to the host by fileRead, so it has to live in module state. The bytes at blockNext up
// to blockFill are the file's next ones.
VEXO_STATE std::uint8_t readBlock[kStreamBlockSize];
VEXO_STATE std::int32_t blockFill;
VEXO_STATE std::int32_t blockNext;
VEXO_STATE bool lastByteMissing;

// A read that delivers nothing leaves the block empty, so that the next byte asks the host again,
// as a read of one byte would.
void readNextBlock() {
  std::int32_t delivered = fileRead(openHandle, kStreamBlockSize, readBlock);
  if (delivered < 0) delivered = 0;
  if (delivered > kStreamBlockSize) delivered = kStreamBlockSize;
  blockFill = delivered;
  blockNext = 0;
}

}  // namespace

void openStream(std::int32_t fileId, std::uint32_t dataOffset) {
  openHandle = fileOpen(fileId, kFileModeRead);
  openDataOffset = dataOffset;
  blockFill = 0;
  blockNext = 0;
}

void closeStream() { fileClose(openHandle); }

void rewindStream() {
  fileSeek(openHandle, openDataOffset, kSeekFromStart);
  blockFill = 0;
  blockNext = 0;
}

std::uint8_t readStreamByte() {
  if (blockNext == blockFill) readNextBlock();
  lastByteMissing = blockNext == blockFill;
  if (lastByteMissing) return 0;
  return readBlock[blockNext++];
}

bool streamByteMissing() { return lastByteMissing; }

std::int32_t streamBytesAhead(const std::uint8_t*& bytes) {
  if (blockNext == blockFill) readNextBlock();
  return streamBytesBuffered(bytes);
}

std::int32_t streamBytesBuffered(const std::uint8_t*& bytes) {
  bytes = readBlock + blockNext;
  return blockFill - blockNext;
}

void takeStreamBytes(std::int32_t count) { blockNext += count; }

}  // namespace vexo
