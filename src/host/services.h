// The firmware services the applet uses, with the firmware's argument order: memSet, memAlloc and
// the rest of host/service_list.h, each a stub that resolves its entry number and calls the
// firmware's code with the arguments as words.
#pragma once

#include <cstdint>

#include "host/host_word.h"
#include "host/service_entries.h"
#include "host/service_list.h"

namespace vexo {

enum class Colour : std::int32_t { Black = 0, DarkGrey = 1, LightGrey = 2, White = 3 };

inline constexpr std::int32_t kFileModeRead = 1;
inline constexpr std::int32_t kFileModeUpdate = 8;  // keeps the contents, creates the file
inline constexpr std::int32_t kSeekFromStart = 0;
inline constexpr std::int32_t kTimerStop = 2;

// The stub of one service; services.cpp defines one for every service of the list.
template <std::uint32_t Entry, class Signature>
struct FirmwareService;

template <std::uint32_t Entry, class Result, class... Parameters>
struct FirmwareService<Entry, Result(Parameters...)> {
  static Result call(Parameters... arguments);
};

#define VEXO_DECLARE_SERVICE(name, constant, number, signature) \
  inline constexpr auto* name = &FirmwareService<entry::constant, signature>::call;
VEXO_FIRMWARE_SERVICES(VEXO_DECLARE_SERVICE)
#undef VEXO_DECLARE_SERVICE

}  // namespace vexo
