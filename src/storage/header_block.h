// Book headers read from a container in blocks: one fileRead brings in the bytes of a whole
// header, often of the next ones too, where reading a byte per call cost the device a firmware
// call for each. A block is kept until the next header lies beyond it; a header it holds only
// the start of is completed by reading on from the block's end, so no byte is read twice.
#pragma once

#include <cstdint>

#include "host/host_word.h"
#include "storage/book_container.h"

namespace vexo {

// Bytes asked of the host in one fileRead: more than the longest header (94 bytes).
inline constexpr std::int32_t kHeaderBlockSize = 128;

// Forgets the block: the next header is read from the host. For a container just opened.
void forgetHeaderBlock();
// Reads the first block of a container just opened, which stands at its start: the magic and the
// first header come in with one call.
void readContainerStart(HostWord handle);

// The firmware calls the block reads have made since load: a scan that spreads its reads over
// several keys keeps each key's share within a bound by them.
std::uint32_t headerBlockCalls();

// Reads the header of the record at `position` into header (every field zero after its NUL) and
// the offset of its data into dataOffset. False when it cannot be read whole: a field without its
// NUL within its limit, or a field or the data size cut off by the end of the file (a read that
// delivers fewer bytes than asked), or one that would pass the last addressable offset.
bool readHeaderAt(HostWord handle, std::uint32_t position, BookHeader& header,
                  std::uint32_t& dataOffset);

}  // namespace vexo
