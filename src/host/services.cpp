/*
 * Carries each service call across the boundary to the firmware: the arguments become host words,
 * the entry number is resolved to code, and the returned word is turned back into the declared
 * result type. The stubs are instantiated here from the service list, which lets the template's
 * body stay out of the header.
 */
#include "host/services.h"

#include <type_traits>

#include "host/binding.h"

namespace vexo {
namespace {

HostWord wordOfArgument(std::uint32_t value) { return value; }
HostWord wordOfArgument(std::int32_t value) { return wordOf(value); }
HostWord wordOfArgument(const void* pointer) { return addressOf(pointer); }
HostWord wordOfArgument(Colour colour) { return wordOf(static_cast<std::int32_t>(colour)); }

template <class Result>
Result resultOfWord(HostWord word) {
  if constexpr (std::is_void_v<Result>) {
    static_cast<void>(word);
  } else if constexpr (std::is_pointer_v<Result>) {
    // A cast alone would not do: in the simulator the word has to be translated into the
    // firmware's memory.
    return static_cast<Result>(pointerAt(word));
  } else if constexpr (std::is_signed_v<Result>) {
    return signedOf(word);
  } else {
    return word;
  }
}

}  // namespace

template <std::uint32_t Entry, class Result, class... Parameters>
Result FirmwareService<Entry, Result(Parameters...)>::call(Parameters... arguments) {
  return resultOfWord<Result>(callCode(resolveEntry(Entry), wordOfArgument(arguments)...));
}

#define VEXO_DEFINE_SERVICE(name, constant, number, signature) \
  template struct FirmwareService<entry::constant, signature>;
VEXO_FIRMWARE_SERVICES(VEXO_DEFINE_SERVICE)
#undef VEXO_DEFINE_SERVICE

}  // namespace vexo
