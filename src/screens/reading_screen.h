// The reading screen: seven lines of the open book, moved by line or page, to the start and to
// the end; every move is saved.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

inline constexpr std::int32_t kPageX = 1;
inline constexpr std::int32_t kPageY = 0;
inline constexpr std::int32_t kLineStep = 13;

void openBookForReading(std::int32_t fileId, std::uint32_t dataOffset);
// Opens the book at line n and saves once: a save of line 1 first would leave a cut between the
// two saves with neither the old position nor the new one.
void openBookAtLine(std::int32_t fileId, std::uint32_t dataOffset, std::int32_t line);
// Shows the page whose top is line n (or the last lines when the text ends earlier); does not save.
void gotoLine(std::int32_t n);

void lineDown();
void pageDown();
void lineUp();
void pageUp();
void gotoStart();
void gotoEnd();
void leaveReading();

void paintReading(HostWord ctx);
void handleReadingKey(std::uint16_t code, std::uint16_t type);

}  // namespace vexo
