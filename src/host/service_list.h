// Every firmware service the applet calls, in one list: the stub's name, the name of its entry
// number, the entry number as the firmware's table numbers it, and the stub's signature. The entry
// numbers (service_entries.h), the stubs (services.h) and the simulator's services are all
// expanded from this list, so none of them can be out of step with another.
//
// What callers rely on: memCopy is correct for overlapping ranges in both directions and returns
// dst; fileOpen's mode 8 keeps the contents and creates the file; fileRead returns the bytes
// actually delivered, fewer than count at the end of the file; fileSize is 0 for a missing file;
// drawLine draws only horizontal or vertical lines, both end points set. Argument words a stub
// does not fill are 0, as drawLine's seventh must be.
#pragma once

#define VEXO_FIRMWARE_SERVICES(X)                                                                 \
  X(memSet, kMemSet, 0x91, void(void* dst, std::int32_t value, std::uint32_t count))              \
  X(memAlloc, kMemAlloc, 0x9D, void*(std::uint32_t size))                                         \
  X(memFree, kMemFree, 0xA9, void(void* block))                                                   \
  X(memCopy, kMemCopy, 0xB5, void*(void* dst, const void* src, std::uint32_t count))              \
  X(fileOpen, kFileOpen, 0xF1, HostWord(std::int32_t fileId, std::int32_t mode))                  \
  X(fileRead, kFileRead, 0xFD, std::int32_t(HostWord handle, std::int32_t count, void* buffer))   \
  X(fileClose, kFileClose, 0x109, void(HostWord handle))                                          \
  X(fileWrite, kFileWrite, 0x115, void(HostWord handle, std::int32_t count, const void* buffer))  \
  X(fileSize, kFileSize, 0x12D, std::uint32_t(std::int32_t fileId))                               \
  X(currentParent, kCurrentParent, 0x139, HostWord())                                             \
  X(defaultLaunchContext, kDefaultLaunchContext, 0x145, HostWord(std::int32_t size))              \
  X(viewConstruct, kViewConstruct, 0x151,                                                         \
    void(HostWord object, HostWord launchContext, HostWord parent))                               \
  X(viewInvalidate, kViewInvalidate, 0x1A5, void(HostWord object))                                \
  X(timerInit, kTimerInit, 0x2DD, void(HostWord timer, HostWord listener))                        \
  X(timerControl, kTimerControl, 0x2E9, void(HostWord timer, std::int32_t code))                  \
  X(timerStart, kTimerStart, 0x2F5,                                                               \
    void(HostWord timer, std::int32_t period, std::int32_t repeat))                               \
  X(timerRestart, kTimerRestart, 0x301, void(HostWord timer))                                     \
  X(fileSeek, kFileSeek, 0x775, void(HostWord handle, std::uint32_t offset, std::int32_t origin)) \
  X(drawLine, kDrawLine, 0x82D,                                                                   \
    void(HostWord ctx, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,        \
         Colour colour))                                                                          \
  X(setPixel, kSetPixel, 0x839, void(HostWord ctx, std::int32_t x, std::int32_t y, Colour colour))
