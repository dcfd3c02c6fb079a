// Entry numbers of the firmware services, as the firmware's table numbers them.
#pragma once

#include <cstdint>

namespace vexo::entry {

inline constexpr std::uint32_t kMemSet = 0x91;
inline constexpr std::uint32_t kMemAlloc = 0x9D;
inline constexpr std::uint32_t kMemFree = 0xA9;
inline constexpr std::uint32_t kMemCopy = 0xB5;
inline constexpr std::uint32_t kFileOpen = 0xF1;
inline constexpr std::uint32_t kFileRead = 0xFD;
inline constexpr std::uint32_t kFileClose = 0x109;
inline constexpr std::uint32_t kFileWrite = 0x115;
inline constexpr std::uint32_t kFileSize = 0x12D;
inline constexpr std::uint32_t kCurrentParent = 0x139;
inline constexpr std::uint32_t kDefaultLaunchContext = 0x145;
inline constexpr std::uint32_t kViewConstruct = 0x151;
inline constexpr std::uint32_t kViewInvalidate = 0x1A5;
inline constexpr std::uint32_t kTimerInit = 0x2DD;
inline constexpr std::uint32_t kTimerControl = 0x2E9;
inline constexpr std::uint32_t kTimerStart = 0x2F5;
inline constexpr std::uint32_t kTimerRestart = 0x301;
inline constexpr std::uint32_t kFileSeek = 0x775;
inline constexpr std::uint32_t kDrawLine = 0x82D;
inline constexpr std::uint32_t kSetPixel = 0x839;

// Every service, for the firmware side that installs them.
inline constexpr std::uint32_t kAll[] = {kMemSet,
                                         kMemAlloc,
                                         kMemFree,
                                         kMemCopy,
                                         kFileOpen,
                                         kFileRead,
                                         kFileClose,
                                         kFileWrite,
                                         kFileSize,
                                         kCurrentParent,
                                         kDefaultLaunchContext,
                                         kViewConstruct,
                                         kViewInvalidate,
                                         kTimerInit,
                                         kTimerControl,
                                         kTimerStart,
                                         kTimerRestart,
                                         kFileSeek,
                                         kDrawLine,
                                         kSetPixel};

}  // namespace vexo::entry
