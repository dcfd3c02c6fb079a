// The open book's decoded text as a stream of characters, with the characters the line breaker
// gave back in front of it. Once the text is exhausted it yields CR for ever.
#pragma once

#include <cstdint>

namespace vexo {

inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::int32_t kPushbackCapacity = 88;

// Positions the book stream at its start, empties the queue and restarts the decoder.
void rewindText();
// The next decoded byte, or CR (setting textEnded) when the decoder is at its end.
std::uint8_t nextRawChar();
// The oldest given-back character, else the next decoded one.
std::uint8_t nextChar();
// The line breaker's way in bulk: the given-back characters one by one while there are any, then
// runs of decoded bytes. nextTextRun gives the next run's bytes and their count (0 at the end of
// the text, which sets textEnded); takeText delivers the first `count` of them.
bool hasGivenBackChar();
std::uint8_t takeGivenBackChar();
// The given-back characters in bulk, like nextTextRun: their count, and takeGivenBack delivers the
// first `count` of them. Characters given back meanwhile are queued after them.
std::int32_t givenBackChars(const std::uint8_t*& bytes);
void takeGivenBack(std::int32_t count);
std::int32_t nextTextRun(const std::uint8_t*& bytes);
void takeText(std::int32_t count);
// Appends a character to the queue of given-back characters.
void giveBackChar(std::uint8_t ch);
// True from the fill that met the end of the text until the next rewindText.
bool textEnded();

}  // namespace vexo
