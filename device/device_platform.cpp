// The platform functions of host/host_word.h on the handheld: a host word is the address itself,
// and firmware code is called through a plain function pointer (a Thumb address keeps bit 0 set,
// and the call switches state as the address says).
#include <cstdint>

#include "host/firmware_layout.h"
#include "host/host_word.h"

namespace vexo {
namespace {

static_assert(sizeof(void*) == sizeof(HostWord), "the device image is 32-bit code");

using FirmwareCode = HostWord (*)(HostWord, HostWord, HostWord, HostWord, HostWord, HostWord,
                                  HostWord);

}  // namespace

HostWord addressOf(const void* pointer) {
  return static_cast<HostWord>(reinterpret_cast<std::uintptr_t>(pointer));
}

void* pointerAt(HostWord word) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(word));
}

HostWord codeAddressOf(HandlerFunction handler) {
  return static_cast<HostWord>(reinterpret_cast<std::uintptr_t>(handler));
}

HostWord callCode(HostWord code, HostWord a0, HostWord a1, HostWord a2, HostWord a3, HostWord a4,
                  HostWord a5, HostWord a6) {
  const auto function = reinterpret_cast<FirmwareCode>(static_cast<std::uintptr_t>(code));
  return function(a0, a1, a2, a3, a4, a5, a6);
}

HostWord bindingPairAddress() {
  return *reinterpret_cast<const volatile HostWord*>(
      static_cast<std::uintptr_t>(kBindingPointerAddress));
}

}  // namespace vexo
