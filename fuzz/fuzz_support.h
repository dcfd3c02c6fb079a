// Shared by the fuzz targets: the framing of a fuzz input, the one simulated handheld of the
// process with its files in memory, readers of the container format (the book tool's) and of the
// record store written apart from the applet's own, and the invariants every target checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/cpus/native_applet.h"
#include "sim/firmware/firmware.h"
#include "storage/saved_state.h"
#include "text/page_window.h"

namespace vexo::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Ends the run with the message; libFuzzer then reports the input as a crash.
[[noreturn]] void fail(const char* what);
inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

// A fuzz input is a row of chunks, each a tag byte, a 2-byte little-endian length and that many
// bytes; a length past the end takes what is left. Tags 0 to 20 are the containers
// 0x1209 + tag, 21 the state file, 22 the keys, 23 the operations of a target.
inline constexpr std::uint8_t kContainerTags = 21;
inline constexpr std::uint8_t kStateTag = 21;
inline constexpr std::uint8_t kKeysTag = 22;
inline constexpr std::uint8_t kOperationsTag = 23;

struct Chunk {
  std::uint8_t tag;
  std::span<const std::uint8_t> bytes;
};
std::vector<Chunk> splitChunks(const std::uint8_t* data, std::size_t size);
void appendChunk(Bytes& input, std::uint8_t tag, std::span<const std::uint8_t> bytes);
// The bytes of the last chunk with the tag; empty when there is none.
std::span<const std::uint8_t> chunkBytes(const std::vector<Chunk>& chunks, std::uint8_t tag);

// Takes bytes one at a time, 0 once they are used up.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return next_ >= bytes_.size(); }
  std::uint8_t take() { return empty() ? 0 : bytes_[next_++]; }
  std::int32_t takeInt32();

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

// The process's one device, its files in memory and none of them present, no fault planned, the
// applet's state as a fresh image load leaves it and its state file id set.
sim::Firmware& freshFirmware();
// The containers of the chunks tagged 0 to 20; the state file of the chunk tagged 21.
void installFiles(sim::FileStore& files, const std::vector<Chunk>& chunks);
// The prologue of the targets that run on a library: freshFirmware() holding the containers and
// the state file of the chunks.
sim::Firmware& firmwareWithFilesOf(const std::vector<Chunk>& chunks);

// The record store as the applet's header describes it.
struct StoredRecord {
  std::uint32_t position;  // of its capacity field
  std::uint16_t capacity;
  std::uint16_t used;
};
struct StoreView {
  bool isStore = false;
  std::uint32_t directoryOffset = 0;
  std::vector<StoredRecord> records;
  bool listEndsAtTrailer = false;  // or at a copy of the trailer
  std::size_t storeEnd = 0;        // of the trailer; a copy of it cut short may follow
};
StoreView readStore(std::span<const std::uint8_t> file);
// What recordRead delivers of the record: min(maxLen, used, capacity) bytes.
Bytes recordData(std::span<const std::uint8_t> file, const StoredRecord& record,
                 std::size_t maxLen);
// The saved state a launch loads from this state file; `loaded` is false when it holds no record,
// `fromCopy` true when it came from record 2, the copy of a save that did not finish.
struct LoadedState {
  bool loaded = false;
  bool fromCopy = false;
  SavedState state{};
};
LoadedState expectedLoad(std::span<const std::uint8_t> file);
bool isEmptySlot(const PositionRecord& slot);

// The books of the containers as the book tool's reader of containers sees them, which the
// applet's scan must agree with.
struct LibraryBook {
  std::array<std::uint8_t, 10> id{};
  std::array<Bytes, 4> lines;  // the text of each line, without its NUL
  std::uint32_t dataSize = 0;
  std::uint32_t dataOffset = 0;
  std::int32_t fileId = 0;
};
std::vector<LibraryBook> readLibrary(const sim::FileStore& files);
// True when currentBook is that book, compared as the screens use it.
bool isCurrentBook(const LibraryBook& book);
std::uint64_t containerBytes(const sim::FileStore& files);

// The seven line slots as they are now.
using Page = std::array<std::array<std::uint8_t, kLineSlotSize>, kPageLines>;
Page currentPage();

// While it lives, applet code may run on the side: the applet's state is put back as it was when
// it dies. Files the side run opens it must close itself.
class AppletStateAside {
 public:
  AppletStateAside() : saved_(sim::NativeApplet::saveState()) {}
  ~AppletStateAside() { sim::NativeApplet::restoreState(saved_); }
  AppletStateAside(const AppletStateAside&) = delete;
  AppletStateAside& operator=(const AppletStateAside&) = delete;

 private:
  std::vector<std::uint8_t> saved_;
};

// Every line slot zero-terminated within its 50 bytes, zero after that, and holding only bytes
// that have a glyph.
void checkLineSlots();
// The state file is a store whose record 0 the applet reads, and holds the start of savedState.
void checkStateStore(const sim::FileStore& files);

}  // namespace vexo::fuzz
