#include "storage/header_block.h"

#include <limits>

#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {
namespace {

constexpr std::uint32_t kLastOffset = std::numeric_limits<std::uint32_t>::max();

// Handed to the host by fileRead, so it lives in module state. It holds the file's bytes from
// blockStart on, blockFill of them; blockAtEnd when the read that ended it delivered fewer than
// asked, so that nothing follows them.
VEXO_STATE std::uint8_t block[kHeaderBlockSize];
VEXO_STATE std::uint32_t blockStart;
VEXO_STATE std::int32_t blockFill;
VEXO_STATE bool blockAtEnd;
VEXO_STATE bool blockHeld;
VEXO_STATE std::uint32_t blockCalls;

std::int32_t readInto(HostWord handle, std::int32_t at) {
  const std::int32_t asked = kHeaderBlockSize - at;
  ++blockCalls;
  std::int32_t delivered = fileRead(handle, asked, block + at);
  if (delivered < 0) delivered = 0;
  if (delivered > asked) delivered = asked;
  blockAtEnd = delivered < asked;
  return delivered;
}

void readBlockAt(HostWord handle, std::uint32_t position) {
  fileSeek(handle, position, kSeekFromStart);
  ++blockCalls;
  blockStart = position;
  blockFill = readInto(handle, 0);
  blockHeld = true;
}

// Moves the bytes from `position` on to the front and reads on from where the block ended, where
// the file stands.
void readOnFrom(HostWord handle, std::uint32_t position) {
  const auto kept =
      static_cast<std::int32_t>(blockStart + static_cast<std::uint32_t>(blockFill) - position);
  const auto from = static_cast<std::int32_t>(position - blockStart);
  for (std::int32_t i = 0; i < kept; ++i) block[i] = block[from + i];
  blockStart = position;
  blockFill = kept + readInto(handle, kept);
}

// The header's bytes as the block holds them, from `position` on.
class HeaderBytes {
 public:
  explicit HeaderBytes(std::uint32_t position)
      : position_(position), next_(static_cast<std::int32_t>(position - blockStart)) {}

  // True when the block ran out before the header was whole, while the file goes on.
  bool needMore() const { return ranOut_ && !blockAtEnd; }

  // Reads one NUL-terminated field of at most `limit` bytes.
  bool field(std::uint8_t* buffer, std::int32_t limit) {
    for (std::int32_t i = 0; i < limit; ++i) {
      // A field cannot run past the last offset the host can address.
      if (position_ == kLastOffset) return false;
      if (next_ == blockFill) {
        ranOut_ = true;
        return false;
      }
      const std::uint8_t byte = block[next_++];
      ++position_;
      buffer[i] = byte;
      if (byte == 0) return true;
    }
    return false;
  }

  bool dataSize(std::uint32_t& size) {
    if (blockFill - next_ < static_cast<std::int32_t>(kDataSizeFieldSize)) {
      ranOut_ = true;
      return false;
    }
    if (position_ > kLastOffset - kDataSizeFieldSize) return false;
    const std::uint8_t* bytes = block + next_;
    size = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    position_ += kDataSizeFieldSize;
    return true;
  }

  std::uint32_t position() const { return position_; }

 private:
  std::uint32_t position_;
  std::int32_t next_;
  bool ranOut_ = false;
};

bool parseHeader(HeaderBytes& bytes, BookHeader& header, std::uint32_t& dataOffset) {
  auto* fields = reinterpret_cast<std::uint8_t*>(&header);
  for (std::uint32_t i = 0; i < sizeof header; ++i) fields[i] = 0;
  if (!bytes.field(header.id, kBookIdSize)) return false;
  if (!bytes.field(header.line1, kBookLineSize)) return false;
  if (!bytes.field(header.line2, kBookLineSize)) return false;
  if (!bytes.field(header.line3, kBookLineSize)) return false;
  if (!bytes.field(header.line4, kBookLineSize)) return false;
  if (!bytes.dataSize(header.dataSize)) return false;
  dataOffset = bytes.position();
  return true;
}

}  // namespace

void forgetHeaderBlock() { blockHeld = false; }

std::uint32_t headerBlockCalls() { return blockCalls; }

void readContainerStart(HostWord handle) {
  blockStart = 0;
  blockFill = readInto(handle, 0);
  blockHeld = true;
}

bool readHeaderAt(HostWord handle, std::uint32_t position, BookHeader& header,
                  std::uint32_t& dataOffset) {
  const bool inBlock = blockHeld && position >= blockStart &&
                       position - blockStart <= static_cast<std::uint32_t>(blockFill);
  if (!inBlock) {
    // Past the end of a block that met the end of the file there is nothing to read.
    if (blockHeld && blockAtEnd && position > blockStart) return false;
    readBlockAt(handle, position);
  }
  HeaderBytes bytes(position);
  if (parseHeader(bytes, header, dataOffset)) return true;
  if (!bytes.needMore()) return false;
  readOnFrom(handle, position);
  HeaderBytes whole(position);
  return parseHeader(whole, header, dataOffset);
}

}  // namespace vexo
