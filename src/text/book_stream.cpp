#include "text/book_stream.h"

#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {
namespace {

VEXO_STATE HostWord openHandle;
VEXO_STATE std::uint32_t openDataOffset;
// Handed to the host by fileRead, so it has to live in module state.
VEXO_STATE std::uint8_t readBuffer;
VEXO_STATE bool lastByteMissing;

}  // namespace

void openStream(std::int32_t fileId, std::uint32_t dataOffset) {
  openHandle = fileOpen(fileId, kFileModeRead);
  openDataOffset = dataOffset;
}

void closeStream() { fileClose(openHandle); }

HostWord streamHandle() { return openHandle; }

std::uint32_t streamDataOffset() { return openDataOffset; }

std::uint8_t readStreamByte() {
  readBuffer = 0;
  lastByteMissing = fileRead(openHandle, 1, &readBuffer) < 1;
  return readBuffer;
}

bool streamByteMissing() { return lastByteMissing; }

}  // namespace vexo
