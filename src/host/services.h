// The firmware services the applet uses, with the firmware's argument order. Each is a stub that
// resolves its entry number and calls the firmware's code with the arguments as words.
#pragma once

#include <cstdint>

#include "host/host_word.h"

namespace vexo {

enum class Colour : std::int32_t { Black = 0, DarkGrey = 1, LightGrey = 2, White = 3 };

inline constexpr std::int32_t kFileModeRead = 1;
inline constexpr std::int32_t kFileModeUpdate = 8;  // keeps the contents, creates the file
inline constexpr std::int32_t kSeekFromStart = 0;
inline constexpr std::int32_t kTimerStop = 2;

void memSet(void* dst, std::int32_t value, std::uint32_t count);
void* memAlloc(std::uint32_t size);
void memFree(void* block);
// Correct for overlapping ranges in both directions; returns dst.
void* memCopy(void* dst, const void* src, std::uint32_t count);

HostWord fileOpen(std::int32_t fileId, std::int32_t mode);
// The number of bytes actually delivered: fewer than count at the end of the file.
std::int32_t fileRead(HostWord handle, std::int32_t count, void* buffer);
void fileWrite(HostWord handle, std::int32_t count, const void* buffer);
void fileClose(HostWord handle);
void fileSeek(HostWord handle, std::uint32_t offset, std::int32_t origin);
// 0 for a missing file.
std::uint32_t fileSize(std::int32_t fileId);

// Only horizontal or vertical lines; both end points are set.
void drawLine(HostWord ctx, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              Colour colour);
void setPixel(HostWord ctx, std::int32_t x, std::int32_t y, Colour colour);

HostWord currentParent();
HostWord defaultLaunchContext(std::int32_t size);
void viewConstruct(HostWord object, HostWord launchContext, HostWord parent);
void viewInvalidate(HostWord object);

void timerInit(HostWord timer, HostWord listener);
void timerStart(HostWord timer, std::int32_t period, std::int32_t repeat);
void timerRestart(HostWord timer);
void timerControl(HostWord timer, std::int32_t code);

}  // namespace vexo
