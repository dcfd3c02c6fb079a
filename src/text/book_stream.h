// The open book's stream: its container file and the offset of its LZHUF stream in that file.
// Only one book is open at a time; the decoder reads it one byte per call.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

// Opens the container for reading and remembers where the book's stream begins. The handle is
// not examined and the file is not positioned: rewindText does that.
void openStream(std::int32_t fileId, std::uint32_t dataOffset);
void closeStream();

HostWord streamHandle();
std::uint32_t streamDataOffset();

// The next byte of the container file; a byte the host does not deliver (past the end of the
// file) reads as 0.
std::uint8_t readStreamByte();
// True when the last readStreamByte got no byte from the host: the file had ended.
bool streamByteMissing();

}  // namespace vexo
