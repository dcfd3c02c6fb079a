/*
 * Plays the firmware towards the applet: it lays out tables, contexts and code addresses in
 * emulated memory and answers calls to those addresses with member functions. The constructor
 * installs all of this; launch then enters the applet, and keys, ticks and paints reach it through
 * handler tables read from emulated memory. Services leave behind the state that those calls use:
 * timerInit names the listener that tick calls, and viewInvalidate sets the flag that makes tick
 * paint.
 */
#include "sim/firmware/firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/service_entries.h"
#include "sim/cpus/native_applet.h"
#include "sim/front_ends/seam_reader.h"
#include "storage/book_container.h"

namespace vexo::sim {
namespace {

// In bytes, first word included, so the table reaches entries 0x200 to 0x8FB.
constexpr std::uint32_t kServiceTableSize = 0x700;

std::string hex(HostWord word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", word);
  return text;
}

}  // namespace

// The regions point into the two vectors, which must therefore never be resized. They are mapped
// before installFirmware, which already writes through memory_.
Firmware::Firmware(std::filesystem::path libraryFolder, std::unique_ptr<AppletCpu> cpu)
    : previousActive_(active_),
      cpu_(cpu ? std::move(cpu) : std::make_unique<NativeApplet>()),
      files_(std::move(libraryFolder)),
      firmwareData_(kFirmwareDataSize),
      heapData_(kHeapSize),
      heap_(kHeapBase, kHeapSize) {
  active_ = this;
  memory_.addRegion(kFirmwareData, firmwareData_.data(), kFirmwareDataSize, "firmware data");
  memory_.addRegion(kHeapBase, heapData_.data(), kHeapSize, "heap");
  cpu_->mapMemory(memory_);
  installFirmware();
}

// Firmwares that overlap in time must go in reverse order of creation, or active_ ends up naming
// the wrong one.
Firmware::~Firmware() { active_ = previousActive_; }

// Hands out zeroed space in call order and never takes it back. Sizes round up to 8, so 20 bytes
// use 24.
HostWord Firmware::allocateFirmware(std::uint32_t size) {
  const HostWord address = kFirmwareData + firmwareUsed_;
  firmwareUsed_ += (size + 7u) & ~7u;
  if (firmwareUsed_ > kFirmwareDataSize) fault("firmware data exhausted", address);
  return address;
}

// The subtraction is unsigned: an address below the base wraps to a huge offset, so one compare
// checks both ends.
void Firmware::addCode(HostWord address, Service service) {
  for (CodeRange& range : firmwareCode_) {
    const HostWord offset = address - range.base;
    if (offset < range.services.size()) {
      range.services[offset] = service;
      return;
    }
  }
  fault("firmware code outside the firmware's code ranges", address);
}

// Entries from the split on have their code addresses inside the table itself, after its first
// word: entry 0x204 lies at serviceTable_ + 8.
void Firmware::addService(std::uint32_t entry, Service service) {
  addCode(entry < kServiceTableSplit ? kServiceBase + entry
                                     : serviceTable_ + 4 + (entry - kServiceTableSplit),
          service);
}

// The order matters: the table's address goes into the code ranges, and addCode faults until those
// ranges exist.
void Firmware::installFirmware() {
  serviceTable_ = allocateFirmware(kServiceTableSize);
  firmwareCode_ = {{kServiceBase, std::vector<Service>(kServiceTableSplit)},
                   {serviceTable_ + 4, std::vector<Service>(kServiceTableSize - 4)},
                   {kHostHandlerCode, std::vector<Service>(8 * kHostViewSlots)}};
  memory_.write32(serviceTable_, kServiceTableSplit);
  bindingPair_ = allocateFirmware(8);
  memory_.write32(bindingPair_, serviceTable_);
  memory_.write32(bindingPair_ + 4, kServiceBase);

#define VEXO_ADD_SERVICE(name, constant, number, signature) \
  addService(entry::constant, &Firmware::name##Service);
  VEXO_FIRMWARE_SERVICES(VEXO_ADD_SERVICE)
#undef VEXO_ADD_SERVICE

  // The host view's own table: every slot has a host handler; paint, key and destroy do real work.
  hostViewTable_ = allocateFirmware(dispatchTableSize(kHostViewSlots));
  for (int slot = 0; slot < kHostViewSlots; ++slot) {
    const HostWord entryAddress = hostViewTable_ + dispatchEntryOffset(slot);
    const HostWord code = kHostHandlerCode + 8 * static_cast<HostWord>(slot);
    // With a delta of zero the host's handlers receive the object's own address. Their codes lie 8
    // apart, so slot 3 is at 0x00E10018.
    memory_.write16(entryAddress + kDispatchDeltaOffset, 0);
    memory_.write16(entryAddress + kDispatchIndexOffset, static_cast<std::uint16_t>(slot));
    memory_.write32(entryAddress + kDispatchHandlerOffset, code);
    addCode(code, slot == kPaintSlot     ? &Firmware::hostPaintHandler
                  : slot == kKeySlot     ? &Firmware::hostKeyHandler
                  : slot == kDestroySlot ? &Firmware::hostDestroyHandler
                                         : &Firmware::hostDefaultHandler);
  }

  launchContext_ = makeLaunchContext();
  defaultLaunchContext_ = makeLaunchContext();
  keyEvent_ = allocateFirmware(32);
  graphicsContext_ = allocateFirmware(16);
  parent_ = allocateFirmware(16);
}

HostWord Firmware::makeLaunchContext() {
  const HostWord context = allocateFirmware(static_cast<std::uint32_t>(kLaunchContextSize));
  memory_.write32(context + kLaunchContextFileIdOffset, static_cast<std::uint32_t>(kStateFileId));
  return context;
}

// A running applet is destroyed first, while its heap blocks are still intact. Virtual time, the
// files and the trace carry on across launches.
void Firmware::launch(bool withLaunchContext) {
  if (running()) destroy();
  heap_.reset();
  // Makes a read of heap memory the applet never wrote show up as 0xCD bytes instead of convenient
  // zeros or leftovers.
  std::fill(heapData_.begin(), heapData_.end(), std::uint8_t{0xCD});
  // Cleared before the applet is entered, so that a timer started during entry stays armed.
  timerArmed_ = false;
  invalidated_ = false;
  cpu_->loadImage();
  app_ = cpu_->enter(withLaunchContext ? launchContext_ : 0);
  // The firmware shows the new view: a first paint is due.
  invalidated_ = true;
}

// The handler runs while app_ is set and the files are open, so it can still save. The heap is
// left alone until the next launch, which lets tests look for blocks not freed.
void Firmware::destroy() {
  if (!running()) return;
  callViewSlot(kDestroySlot);
  app_ = 0;
  files_.closeAll();
}

void Firmware::relaunch() {
  destroy();
  launch();
}

ScreenContents Firmware::screenContents() const {
  return readScreenContents(memory_, cpu_->seamAddress());
}

// Reads the entry at each call, so changes to the table take effect at once. The delta is signed:
// 0xFFFC means -4 and turns object 0x11000010 into 0x1100000C.
HostWord Firmware::callSlot(HostWord object, HostWord table, int slot, HostWord a1, HostWord a2,
                            HostWord a3) {
  const HostWord entry = table + dispatchEntryOffset(slot);
  const auto delta = static_cast<std::int16_t>(memory_.read16(entry + kDispatchDeltaOffset));
  const HostWord handler = memory_.read32(entry + kDispatchHandlerOffset);
  return callCode(handler, {object + static_cast<HostWord>(delta), a1, a2, a3, 0, 0, 0});
}

// Needs a running applet, since the table's address is read from the object at app_.
HostWord Firmware::callViewSlot(int slot, HostWord a1, HostWord a2, HostWord a3) {
  return callSlot(app_, memory_.read32(app_ + kViewTableOffset), slot, a1, a2, a3);
}

// Every press reuses the same event block, so its contents hold only until the next press.
HostWord Firmware::pressKey(std::uint16_t code, std::uint16_t type) {
  memory_.write16(keyEvent_ + kKeyEventTypeOffset, type);
  memory_.write16(keyEvent_ + kKeyEventCodeOffset, code);
  return callViewSlot(kKeySlot, keyEvent_);
}

// Time jumps straight to the expiry. The timer is disarmed before the listener runs, because the
// listener may restart it: due at 500 with a period of 100, it is then due at 600.
bool Firmware::tick() {
  if (!running() || !timerArmed_) return false;
  now_ = timerDue_;
  timerArmed_ = false;
  callSlot(listener_, memory_.read32(listener_), kListenerTickSlot);
  if (invalidated_) paint();
  return true;
}

void Firmware::paint() {
  if (!running()) return;
  // Cleared before the handler runs, so an invalidation made while painting stays pending for the
  // next tick.
  invalidated_ = false;
  painting_ = true;
  callViewSlot(kPaintSlot, graphicsContext_);
  painting_ = false;
}

HostWord Firmware::callFirmware(HostWord code, const CallArguments& arguments) {
  const Service service = serviceAt(code);
  if (!service) fault("call of an address that is no firmware code", code);
  return (this->*service)(arguments);
}

// callCode comes here once no service was found, so only the applet's code is left to try.
HostWord Firmware::callAppletCode(HostWord code, const CallArguments& arguments) {
  if (cpu_->ownsCode(code)) return cpu_->call(code, arguments);
  fault("jump to an address that is neither applet code nor a firmware service", code);
}

// A length of zero skips the address check, so any address will do then. Only the low byte of the
// value counts.
HostWord Firmware::memSetService(const CallArguments& a) {
  if (a[2] != 0)
    std::memset(memory_.checkedSpan(a[0], a[2], "memSet"), static_cast<int>(a[1] & 0xFF), a[2]);
  return a[0];
}

HostWord Firmware::memAllocService(const CallArguments& a) {
  // Gives 0 for a request of zero bytes as well as for a full heap; the trace shows the request
  // either way.
  const HostWord block = heap_.allocate(a[0]);
  trace_.push_back("memAlloc " + std::to_string(a[0]));
  return block;
}

HostWord Firmware::memFreeService(const CallArguments& a) {
  if (a[0] == 0) return 0;
  if (!heap_.release(a[0])) fault("memFree of an address that is not a live block", a[0]);
  // The trace holds the decimal offset in the heap: block 0x11000018 gives "memFree 24".
  trace_.push_back("memFree " + std::to_string(a[0] - kHeapBase));
  return 0;
}

HostWord Firmware::memCopyService(const CallArguments& a) {
  if (a[2] != 0) {
    std::uint8_t* dst = memory_.checkedSpan(a[0], a[2], "memCopy destination");
    const std::uint8_t* src = memory_.checkedSpan(a[1], a[2], "memCopy source");
    // The two ranges may overlap.
    std::memmove(dst, src, a[2]);
  }
  return a[0];
}

void Firmware::noteFileCall(std::int32_t fileId) {
  if (fileId >= kFirstContainerFileId && fileId <= kLastContainerFileId) ++containerCalls_;
}

HostWord Firmware::fileOpenService(const CallArguments& a) {
  noteFileCall(static_cast<std::int32_t>(a[0]));
  return files_.open(static_cast<std::int32_t>(a[0]), static_cast<std::int32_t>(a[1]));
}

HostWord Firmware::fileReadService(const CallArguments& a) {
  ++fileReadCalls_;
  noteFileCall(files_.fileIdOf(a[0]));
  // Taken as signed, so 0xFFFFFFFF is -1 and reads nothing, with the buffer left unchecked.
  const auto count = static_cast<std::int32_t>(a[1]);
  if (count <= 0) return 0;
  std::uint8_t* buffer =
      memory_.checkedSpan(a[2], static_cast<std::uint32_t>(count), "fileRead buffer");
  const std::int32_t delivered = files_.read(a[0], {buffer, static_cast<std::size_t>(count)});
  bytesRead_ += static_cast<std::uint64_t>(delivered);
  return static_cast<HostWord>(delivered);
}

HostWord Firmware::fileWriteService(const CallArguments& a) {
  const auto count = static_cast<std::int32_t>(a[1]);
  if (count <= 0) return 0;
  const std::uint8_t* bytes =
      memory_.checkedSpan(a[2], static_cast<std::uint32_t>(count), "fileWrite buffer");
  return static_cast<HostWord>(files_.write(a[0], {bytes, static_cast<std::size_t>(count)}));
}

HostWord Firmware::fileCloseService(const CallArguments& a) {
  // Looked up before the close, while the handle still names its file.
  noteFileCall(files_.fileIdOf(a[0]));
  files_.close(a[0]);
  return 0;
}

HostWord Firmware::fileSeekService(const CallArguments& a) {
  noteFileCall(files_.fileIdOf(a[0]));
  files_.seek(a[0], a[1], static_cast<std::int32_t>(a[2]));
  return 0;
}

HostWord Firmware::fileSizeService(const CallArguments& a) {
  noteFileCall(static_cast<std::int32_t>(a[0]));
  return files_.size(static_cast<std::int32_t>(a[0]));
}

HostWord Firmware::drawLineService(const CallArguments& a) {
  // A draw outside paint is counted but still carried out.
  if (!painting_) ++strayDrawCalls_;
  if (!display_.drawLine(static_cast<std::int32_t>(a[1]), static_cast<std::int32_t>(a[2]),
                         static_cast<std::int32_t>(a[3]), static_cast<std::int32_t>(a[4]),
                         static_cast<Colour>(a[5] & 3u))) {
    ++diagonalLineCalls_;
  }
  return 0;
}

HostWord Firmware::setPixelService(const CallArguments& a) {
  if (!painting_) ++strayDrawCalls_;
  display_.setPixel(static_cast<std::int32_t>(a[1]), static_cast<std::int32_t>(a[2]),
                    static_cast<Colour>(a[3] & 3u));
  return 0;
}

HostWord Firmware::currentParentService(const CallArguments&) { return parent_; }

HostWord Firmware::defaultLaunchContextService(const CallArguments&) {
  trace_.push_back("defaultLaunchContext");
  return defaultLaunchContext_;
}

// Only the latest view is remembered. Its table word starts as the host's table, and callViewSlot
// follows whatever that word holds later.
HostWord Firmware::viewConstructService(const CallArguments& a) {
  std::memset(memory_.checkedSpan(a[0], kViewSize, "viewConstruct object"), 0, kViewSize);
  memory_.write32(a[0] + kViewTableOffset, hostViewTable_);
  memory_.write32(a[0] + 20, a[1]);
  memory_.write32(a[0] + 24, a[2]);
  view_ = a[0];
  viewAlive_ = true;
  trace_.push_back("viewConstruct context " + hex(a[1]));
  return 0;
}

// Only marks the view; painting waits for tick or a direct call of paint.
HostWord Firmware::viewInvalidateService(const CallArguments& a) {
  if (a[0] == view_) invalidated_ = true;
  return 0;
}

HostWord Firmware::timerInitService(const CallArguments& a) {
  // This check and the read below serve only to fault here on a bad address, rather than at the
  // first tick.
  memory_.checkedSpan(a[0], kTimerSize, "timer object");
  memory_.read32(a[1]);
  timer_ = a[0];
  listener_ = a[1];
  trace_.push_back("timerInit");
  return 0;
}

HostWord Firmware::timerStartService(const CallArguments& a) {
  if (a[0] != timer_) fault("timerStart of a timer that was never initialised", a[0]);
  // At least 1, so that each expiry moves virtual time forward; zero and negative periods become
  // 1.
  timerPeriod_ = std::max<std::int32_t>(static_cast<std::int32_t>(a[1]), 1);
  timerArmed_ = true;
  timerDue_ = now_ + static_cast<std::uint64_t>(timerPeriod_);
  trace_.push_back("timerStart " + std::to_string(a[1]) + " " + std::to_string(a[2]));
  return 0;
}

// Counts from the present time with the period of the last start, and leaves no trace entry.
HostWord Firmware::timerRestartService(const CallArguments& a) {
  if (a[0] != timer_) fault("timerRestart of a timer that was never initialised", a[0]);
  timerArmed_ = true;
  timerDue_ = now_ + static_cast<std::uint64_t>(timerPeriod_);
  return 0;
}

// Commands other than kTimerStop are only traced.
HostWord Firmware::timerControlService(const CallArguments& a) {
  if (a[1] == static_cast<HostWord>(kTimerStop)) timerArmed_ = false;
  trace_.push_back("timerControl " + std::to_string(a[1]));
  return 0;
}

HostWord Firmware::hostPaintHandler(const CallArguments&) {
  display_.fill(Colour::White);
  return 0;
}

// a[0] is the object, so the event from pressKey arrives as a[1].
HostWord Firmware::hostKeyHandler(const CallArguments& a) {
  lastHostKeyCode_ = memory_.read16(a[1] + kKeyEventCodeOffset);
  return kHostKeyResult;
}

// viewAlive_ stays true if the applet's destroy handler does not pass the call on to this one.
HostWord Firmware::hostDestroyHandler(const CallArguments&) {
  viewAlive_ = false;
  trace_.push_back("host destroy");
  return 0;
}

HostWord Firmware::hostDefaultHandler(const CallArguments&) { return 0; }

}  // namespace vexo::sim
