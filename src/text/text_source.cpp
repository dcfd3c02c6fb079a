#include "text/text_source.h"

#include "host/applet_state.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"

namespace vexo {
namespace {

// First in, first out: the characters at pushbackNext up to pushbackCount are waiting. The line
// breaker gives back at most one line's tail, and only when the queue is empty, so it never
// comes near its capacity.
VEXO_STATE std::uint8_t pushbackQueue[kPushbackCapacity];
VEXO_STATE std::int32_t pushbackNext;
VEXO_STATE std::int32_t pushbackCount;
VEXO_STATE bool endReached;

}  // namespace

void rewindText() {
  rewindStream();
  pushbackNext = 0;
  pushbackCount = 0;
  decodeBegin();
  endReached = false;
}

std::uint8_t nextRawChar() {
  if (decodeAtEnd()) {
    endReached = true;
    return kCarriageReturn;
  }
  return decodeNextByte();
}

std::uint8_t nextChar() {
  if (!hasGivenBackChar()) return nextRawChar();
  return takeGivenBackChar();
}

bool hasGivenBackChar() { return pushbackNext != pushbackCount; }

std::uint8_t takeGivenBackChar() {
  const std::uint8_t first = pushbackQueue[pushbackNext++];
  if (pushbackNext == pushbackCount) pushbackNext = pushbackCount = 0;
  return first;
}

std::int32_t givenBackChars(const std::uint8_t*& bytes) {
  bytes = pushbackQueue + pushbackNext;
  return pushbackCount - pushbackNext;
}

void takeGivenBack(std::int32_t count) {
  pushbackNext += count;
  if (pushbackNext == pushbackCount) pushbackNext = pushbackCount = 0;
}

std::int32_t nextTextRun(const std::uint8_t*& bytes) {
  const std::int32_t count = decodedBytes(bytes);
  if (count == 0) endReached = true;
  return count;
}

void takeText(std::int32_t count) { takeDecodedBytes(count); }

void giveBackChar(std::uint8_t ch) {
  if (pushbackCount < kPushbackCapacity) pushbackQueue[pushbackCount++] = ch;
}

bool textEnded() { return endReached; }

}  // namespace vexo
