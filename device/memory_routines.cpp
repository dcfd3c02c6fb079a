// memset, memcpy and memmove, which the compiler emits for block copies and clears: there is no C
// library on the device. Built with -fno-tree-loop-distribute-patterns, so that these loops are
// not turned back into calls of themselves.
#include <cstddef>
#include <cstdint>

namespace vexo {

extern "C" {

void* memset(void* dst, int value, std::size_t count) {
  auto* d = static_cast<std::uint8_t*>(dst);
  const auto byte = static_cast<std::uint8_t>(value);
  for (std::size_t i = 0; i < count; ++i) d[i] = byte;
  return dst;
}

void* memcpy(void* dst, const void* src, std::size_t count) {
  auto* d = static_cast<std::uint8_t*>(dst);
  const auto* s = static_cast<const std::uint8_t*>(src);
  for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
  return dst;
}

void* memmove(void* dst, const void* src, std::size_t count) {
  auto* d = static_cast<std::uint8_t*>(dst);
  const auto* s = static_cast<const std::uint8_t*>(src);
  if (reinterpret_cast<std::uintptr_t>(d) < reinterpret_cast<std::uintptr_t>(s)) {
    for (std::size_t i = 0; i < count; ++i) d[i] = s[i];
  } else {
    for (std::size_t i = count; i > 0; --i) d[i - 1] = s[i - 1];
  }
  return dst;
}

}  // extern "C"

}  // namespace vexo
