// The whole applet through the simulated firmware: any library folder (21 containers and a state
// file) and any row of keys, relaunches among them. After every step the screen must be one of
// the two, the line slots well-formed, the state file a store whose record 0 holds the state in
// memory, the work bounded by the size of the files, painting free of file reads, and a relaunch
// must keep every bookmark the store holds.
#include <array>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "screens/key_codes.h"
#include "screens/ui_mode.h"
#include "storage/library_scan.h"
#include "storage/record_store.h"

namespace vexo::fuzz {
namespace {

constexpr std::size_t kMaxSteps = 48;
constexpr std::array<std::uint16_t, 16> kKeys = {
    KEY_0, KEY_1, KEY_2,    KEY_3,    KEY_4,    KEY_5,    KEY_6,      KEY_7,
    KEY_8, KEY_9, KEY_STAR, KEY_HASH, KEY_NEXT, KEY_PREV, KEY_SELECT, KEY_BACK};
constexpr std::uint16_t kKeyReleased = 0x102;
// A step saves a handful of times, each with a few record walks: far below this many passes over
// the state file.
constexpr std::uint64_t kStatePassesPerStep = 64;
// A restore and a relaunch each decode the text up to twice; a forward move once.
constexpr std::uint64_t kTextPassesPerStep = 4;

struct Step {
  bool relaunch = false;
  std::uint16_t code = 0;
  std::uint16_t type = kKeyPressed;
};

Step stepOf(std::uint8_t byte) {
  Step step;
  const std::uint32_t choice = byte % 18u;
  if (choice == 16) {
    step.relaunch = true;
  } else {
    step.code = kKeys[choice == 17 ? (byte / 18u) % kKeys.size() : choice];
    if (choice == 17)
      step.type = kKeyReleased;
    else if (byte >= 0xC0)
      step.type = kKeyRepeated;
  }
  return step;
}

class Library {
 public:
  explicit Library(sim::Device& device) : device_(device) {
    books_ = static_cast<std::uint64_t>(readLibrary(device.files()).size());
    containerBytes_ = containerBytes(device.files());
    for (std::int32_t id = kFirstContainerFileId; id <= kLastContainerFileId; ++id) {
      largestContainer_ = std::max<std::uint64_t>(largestContainer_, device.files().size(id));
    }
    const std::optional<Bytes> first = device.files().contents(kFirstContainerFileId);
    firstIsContainer_ = first && first->size() >= 4 &&
                        std::equal(first->begin(), first->begin() + 4, kContainerMagic);
  }

  void begin() {
    bytes_ = device_.bytesRead();
    firstOpens_ = device_.files().openCount(kFirstContainerFileId);
  }
  // Every lookup opens the first container once, twice when it is one. The most a step looks
  // up: a relaunch that resumes by id, then falls back to the library and finds its book by id.
  void end() const {
    const std::uint64_t lookups = (device_.files().openCount(kFirstContainerFileId) - firstOpens_) /
                                  (firstIsContainer_ ? 2 : 1);
    check(lookups <= 2 * (books_ + 1) + 4, "a step looked up more books than the library holds");
    const std::uint64_t stateBytes = device_.files().size(sim::kStateFileId) + 256;
    const std::uint64_t bound = lookups * (containerBytes_ + 4 * kContainerTags) +
                                kTextPassesPerStep * largestContainer_ +
                                kStatePassesPerStep * stateBytes;
    check(device_.bytesRead() - bytes_ <= bound,
          "a step read more than its lookups, passes and saves explain");
  }

 private:
  sim::Device& device_;
  std::uint64_t books_ = 0;
  std::uint64_t containerBytes_ = 0;
  std::uint64_t largestContainer_ = 0;
  bool firstIsContainer_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t firstOpens_ = 0;
};

void checkScreen(const sim::Device& device) {
  const UiMode mode = uiMode();
  check(mode == UiMode::Library || mode == UiMode::Reading, "no screen is active");
  check(device.files().openHandleCount() == (mode == UiMode::Reading ? 1u : 0u),
        "files stay open beyond the open book");
  checkLineSlots();
  checkStateStore(device.files());
}

// The bookmarks a relaunch must find again: those the store holds whole.
std::array<bool, kBookmarkSlotCount> persistedSlots(const sim::Device& device) {
  std::array<bool, kBookmarkSlotCount> persisted{};
  const Bytes file = device.files().contents(sim::kStateFileId).value_or(Bytes{});
  const LoadedState stored = expectedLoad(file);
  const StoreView view = readStore(file);
  if (view.records.empty()) return persisted;
  const std::size_t record0 = std::min<std::size_t>(view.records[0].capacity, view.records[0].used);
  for (std::int32_t n = 1; n <= kBookmarkSlotCount; ++n) {
    const PositionRecord& slot = savedState.slots[n - 1];
    const std::size_t end =
        offsetof(SavedState, slots) + static_cast<std::size_t>(n) * sizeof(PositionRecord);
    const bool inRecord0 = n < kBookmarkSlotCount && end <= record0;
    const bool sameInStore = std::memcmp(&stored.state.slots[n - 1], &slot, sizeof slot) == 0;
    persisted[static_cast<std::size_t>(n - 1)] =
        (inRecord0 || n == kBookmarkSlotCount) && sameInStore;
  }
  return persisted;
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::vector<Chunk> chunks = splitChunks(data, size);
  sim::Device& device = freshDevice();
  installFiles(device.files(), chunks);
  Library library(device);

  library.begin();
  device.launch();
  library.end();
  checkScreen(device);

  ByteReader keys(chunkBytes(chunks, kKeysTag));
  for (std::size_t i = 0; i < kMaxSteps && !keys.empty(); ++i) {
    const Step step = stepOf(keys.take());
    library.begin();
    if (step.relaunch) {
      const std::array<bool, kBookmarkSlotCount> persisted = persistedSlots(device);
      const SavedState before = savedState;
      device.relaunch();
      for (std::size_t n = 0; n < persisted.size(); ++n) {
        if (!persisted[n]) continue;
        check(std::memcmp(&savedState.slots[n], &before.slots[n], sizeof(PositionRecord)) == 0,
              "a relaunch lost a bookmark the store held");
      }
    } else {
      device.pressKey(step.code, step.type);
    }
    library.end();
    // The tick repaints: painting reads no file, and nothing draws outside a paint.
    const std::uint64_t readBeforePaint = device.bytesRead();
    device.tick();
    check(device.bytesRead() == readBeforePaint, "a paint read a file");
    check(device.strayDrawCalls() == 0, "something drew outside a paint");
    checkScreen(device);
  }
  device.destroy();
  return 0;
}
