// memset, memcpy and memmove, which the compiler emits for block copies and clears: there is no C
// library on the device. Built with -fno-tree-loop-distribute-patterns, so that these loops are
// not turned back into calls of themselves.
#include <cstddef>
#include <cstdint>

namespace vexo {

namespace {

// memmove moves a word or a halfword at a time when both addresses and the count allow it: the
// decoder's tree rebuilds move blocks of 32-bit counts and 16-bit links. may_alias: the bytes
// may belong to objects of any type.
using Word [[gnu::may_alias]] = std::uint32_t;
using Halfword [[gnu::may_alias]] = std::uint16_t;

template <class Unit>
void moveUnits(void* dst, const void* src, std::size_t count) {
  auto* d = static_cast<Unit*>(dst);
  const auto* s = static_cast<const Unit*>(src);
  const std::size_t units = count / sizeof(Unit);
  if (reinterpret_cast<std::uintptr_t>(d) < reinterpret_cast<std::uintptr_t>(s)) {
    for (std::size_t i = 0; i < units; ++i) d[i] = s[i];
  } else {
    for (std::size_t i = units; i > 0; --i) d[i - 1] = s[i - 1];
  }
}

}  // namespace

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
  const std::uintptr_t alignment =
      reinterpret_cast<std::uintptr_t>(dst) | reinterpret_cast<std::uintptr_t>(src) | count;
  if (alignment % sizeof(Word) == 0) {
    moveUnits<Word>(dst, src, count);
  } else if (alignment % sizeof(Halfword) == 0) {
    moveUnits<Halfword>(dst, src, count);
  } else {
    moveUnits<std::uint8_t>(dst, src, count);
  }
  return dst;
}

}  // extern "C"

}  // namespace vexo
