// The book container format. A container is a numbered file that begins with kContainerMagic
// and holds book records back to back: the id and four information lines, each NUL-terminated
// (at most 9 and 19 bytes of code page 1251 text), a 4-byte little-endian dataSize, then
// dataSize bytes of LZHUF stream. The applet reads containers; the book tool writes them.
#pragma once

#include <cstdint>

namespace vexo {

inline constexpr std::int32_t kFirstContainerFileId = 0x1209;
inline constexpr std::int32_t kLastContainerFileId = 0x121D;
inline constexpr std::uint8_t kContainerMagic[4] = {'V', 'B', 'D', '1'};
inline constexpr std::uint32_t kContainerMagicSize = 4;
// Field sizes in memory, each holding its NUL: the limits of the fields in the file.
inline constexpr std::int32_t kBookIdSize = 10;
inline constexpr std::int32_t kBookLineSize = 20;
inline constexpr std::uint32_t kDataSizeFieldSize = 4;

struct BookHeader {
  std::uint8_t id[kBookIdSize];  // zero after its NUL, so ids compare over all 10 bytes
  std::uint8_t line1[kBookLineSize];
  std::uint8_t line2[kBookLineSize];
  std::uint8_t line3[kBookLineSize];
  std::uint8_t line4[kBookLineSize];
  std::uint32_t dataSize;
};

}  // namespace vexo
