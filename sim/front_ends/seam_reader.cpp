/*
 * Copies the applet's visible state out of the firmware's memory. The seam record holds addresses
 * rather than values, so each item takes two reads: its address from the record, then the data
 * there. Every block is obtained through bytesAt, which throws when the address has no memory
 * behind it.
 */
#include "sim/front_ends/seam_reader.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>

#include "app/applet_seam.h"
#include "storage/book_container.h"
#include "text/page_window.h"

namespace vexo::sim {
namespace {

constexpr auto kSlotSize = static_cast<std::size_t>(kLineSlotSize);
constexpr auto kLineSize = static_cast<std::size_t>(kBookLineSize);
static_assert(std::tuple_size_v<decltype(ScreenContents::pageLines)> ==
              static_cast<std::size_t>(kPageLines));

const std::uint8_t* bytesAt(const Memory& memory, HostWord address, std::size_t size,
                            const char* what) {
  const std::uint8_t* bytes = memory.span(address, static_cast<std::uint32_t>(size));
  if (!bytes) {
    throw std::runtime_error(std::string("the applet's seam names no memory for ") + what +
                             ": has the applet been launched?");
  }
  return bytes;
}

std::uint32_t wordAt(const std::uint8_t* bytes) {
  // Little-endian, byte by byte, so the address needs no alignment. The top byte is widened to
  // unsigned before its shift, to keep it out of an int's sign bit: bytes 01 02 00 80 give
  // 0x80000201.
  return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
         static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string textAt(const std::uint8_t* bytes, std::size_t limit) {
  // Stops at the first zero byte, or at the limit when the text fills its slot and has no
  // terminator.
  return std::string(bytes, std::find(bytes, bytes + limit, std::uint8_t{0}));
}

}  // namespace

ScreenContents readScreenContents(const Memory& memory, HostWord seamAddress) {
  const std::uint8_t* record = bytesAt(memory, seamAddress, sizeof(AppletSeam), "its record");
  const auto field = [record](std::size_t offset) { return wordAt(record + offset); };
  const std::uint32_t version = field(offsetof(AppletSeam, version));
  // Checked before any address is followed, since the offsets used here fit just the record layout
  // this simulator was built with.
  if (version != kAppletSeamVersion) {
    throw std::runtime_error("the applet's seam record is version " + std::to_string(version) +
                             ", this simulator reads version " +
                             std::to_string(kAppletSeamVersion) +
                             ": rebuild the image and the simulator together");
  }

  ScreenContents contents;
  contents.uiMode = wordAt(bytesAt(memory, field(offsetof(AppletSeam, uiMode)), 4, "uiMode"));
  contents.promptMode =
      wordAt(bytesAt(memory, field(offsetof(AppletSeam, promptMode)), 4, "promptMode"));
  // One range check covers all the slots, which lie one after another, kSlotSize bytes apart.
  const std::uint8_t* slots = bytesAt(memory, field(offsetof(AppletSeam, pageLines)),
                                      contents.pageLines.size() * kSlotSize, "the page lines");
  for (std::size_t slot = 0; slot < contents.pageLines.size(); ++slot) {
    contents.pageLines[slot] = textAt(slots + slot * kSlotSize, kSlotSize);
  }
  const std::uint32_t bookIndex =
      wordAt(bytesAt(memory, field(offsetof(AppletSeam, currentBookIndex)), 4, "currentBookIndex"));
  // The index is read as a signed number: 0xFFFFFFFF is -1 and means that no book is selected.
  contents.hasBook = static_cast<std::int32_t>(bookIndex) != -1;
  // Read even when hasBook is false, so bookLines mean something only together with that flag.
  const std::uint8_t* book =
      bytesAt(memory, field(offsetof(AppletSeam, currentBook)), sizeof(BookHeader), "currentBook");
  const std::size_t lineOffsets[] = {offsetof(BookHeader, line1), offsetof(BookHeader, line2),
                                     offsetof(BookHeader, line3), offsetof(BookHeader, line4)};
  for (std::size_t i = 0; i < contents.bookLines.size(); ++i) {
    contents.bookLines[i] = textAt(book + lineOffsets[i], kLineSize);
  }
  return contents;
}

}  // namespace vexo::sim
