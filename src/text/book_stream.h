// The open book's stream: its container file and the offset of its LZHUF stream in that file.
// Only one book is open at a time. The decoder takes the stream a byte at a time; the bytes come
// from the host in blocks, since one firmware call per byte cost the device more than decoding it.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// Bytes asked of the host in one fileRead.
inline constexpr std::int32_t kStreamBlockSize = 128;

// Opens the container for reading and remembers where the book's stream begins. The handle is
// not examined and the file is not positioned: rewindStream does that.
void openStream(std::int32_t fileId, std::uint32_t dataOffset);
void closeStream();

// Positions the container at the stream's first byte and forgets the bytes read ahead.
void rewindStream();

// The next byte of the container file; a byte the host does not deliver (past the end of the
// file) reads as 0. When the bytes read ahead are used up, one fileRead asks for the next block.
std::uint8_t readStreamByte();
// True when the last readStreamByte got no byte from the host: the file had ended.
bool streamByteMissing();

// The same bytes in bulk: those read ahead and not yet taken, at `bytes`, and their count. Reads
// the next block when none are left; 0 when the host delivered none (the file had ended).
std::int32_t streamBytesAhead(const std::uint8_t*& bytes);
// The same without reading: the bytes read ahead and not yet taken, and their count.
std::int32_t streamBytesBuffered(const std::uint8_t*& bytes);
// Takes the first `count` (up to what streamBytesAhead or streamBytesBuffered gave) of them.
void takeStreamBytes(std::int32_t count);

}  // namespace vexo
