// The LZHUF decoder: turns the open book stream back into text one byte per call, so that the
// line breaker pulls exactly the characters it needs. One decoder, module-level state; moving
// backwards means decodeBegin on a rewound stream and decoding again.
#pragma once

#include <cstdint>

namespace vexo {

// Reads the 4-byte length header and resets the tree, the window, the bit buffer and the match
// state. The book stream must stand at the stream's first byte.
void decodeBegin();

// The next text byte, or 0 once decodeAtEnd is true. When the stream runs out of input during
// the call (it needs bits from beyond the end of its file), nothing is produced: the result is 0
// and decodeAtEnd is true from then on.
std::uint8_t decodeNextByte();

// The decoded bytes not yet delivered, from the next one on, as they stand side by side in the
// window: their count, 0 once decodeAtEnd is true (the input's exhaustion is settled as by
// decodeNextByte). Decodes the next run when none are left. A line breaker takes them in bulk.
std::int32_t decodedBytes(const std::uint8_t*& bytes);
// Delivers the first `count` (1 up to what decodedBytes gave) of them.
void takeDecodedBytes(std::int32_t count);

// True when the length header's count of bytes has been delivered, or when the stream needed
// input from beyond the end of its file, which a well-formed stream never does.
bool decodeAtEnd();

// True when the text was cut off because the stream ran out of input before its length.
bool decodeInputExhausted();

}  // namespace vexo
