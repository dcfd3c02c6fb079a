// The firmware stand-in: memory, numbered files, the display, views, the timer and key events,
// serving the applet's host services and calling its handlers as the firmware would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware_layout.h"
#include "host/host_word.h"
#include "host/service_list.h"
#include "sim/cpus/applet_cpu.h"
#include "sim/firmware/display.h"
#include "sim/firmware/file_store.h"
#include "sim/firmware/heap.h"
#include "sim/firmware/memory.h"
#include "sim/front_ends/screen_contents.h"

namespace vexo::sim {

// What the firmware's own key handler answers, so tests can see it come back through onKey.
inline constexpr HostWord kHostKeyResult = 0x4B1D;
inline constexpr int kHostViewSlots = 42;

// Firmware memory map.
inline constexpr HostWord kServiceBase = 0x00E00000;      // code: entries below N
inline constexpr HostWord kHostHandlerCode = 0x00E10000;  // code: the host view's handlers
inline constexpr HostWord kFirmwareData = 0x10000000;
inline constexpr std::uint32_t kFirmwareDataSize = 0x10000;
inline constexpr HostWord kHeapBase = 0x11000000;
inline constexpr std::uint32_t kHeapSize = 0x100000;
inline constexpr std::uint32_t kServiceTableSplit = 0x200;  // N: the table's first word

class Firmware {
 public:
  // Runs the applet natively unless another CPU is given. Becomes the active firmware.
  explicit Firmware(std::filesystem::path libraryFolder, std::unique_ptr<AppletCpu> cpu = nullptr);
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  static Firmware* active() { return active_; }

  Memory& memory() { return memory_; }
  FileStore& files() { return files_; }
  const FileStore& files() const { return files_; }
  Display& display() { return display_; }
  const Display& display() const { return display_; }
  Heap& heap() { return heap_; }
  void mapFile(std::int32_t fileId, std::filesystem::path path) {
    files_.mapFile(fileId, std::move(path));
  }

  HostWord graphicsContext() const { return graphicsContext_; }
  HostWord bindingPairAddress() const { return bindingPair_; }

  // Applet lifecycle, as the firmware drives it.
  void launch(bool withLaunchContext = true);
  void destroy();
  void relaunch();
  bool running() const { return app_ != 0; }
  HostWord app() const { return app_; }
  // What the applet shows, read from its state through its seam (sim/front_ends/seam_reader.h).
  ScreenContents screenContents() const;

  // Calls view slot `slot` of the application object with the slot's delta applied.
  HostWord callViewSlot(int slot, HostWord a1 = 0, HostWord a2 = 0, HostWord a3 = 0);
  HostWord pressKey(std::uint16_t code, std::uint16_t type = kKeyPressed);
  // Advances virtual time to the next expiry and calls the listener; paints when invalidated.
  bool tick();
  void paint();
  bool paintPending() const { return invalidated_; }
  bool timerArmed() const { return timerArmed_; }
  std::uint64_t timerDue() const { return timerDue_; }
  std::uint64_t now() const { return now_; }

  // Firmware code: the services and the host view's own handlers.
  bool ownsCode(HostWord code) const { return serviceAt(code) != nullptr; }
  HostWord callFirmware(HostWord code, const CallArguments& arguments);
  // Any code address: the firmware's or the applet's. Inline: the applet calls a service for
  // every piece of a book it reads.
  HostWord callCode(HostWord code, const CallArguments& arguments) {
    if (const Service service = serviceAt(code)) return (this->*service)(arguments);
    return callAppletCode(code, arguments);
  }

  // Observations for tests.
  std::uint64_t bytesRead() const { return bytesRead_; }
  // fileRead calls, also those that delivered nothing.
  std::uint64_t fileReadCalls() const { return fileReadCalls_; }
  // File calls (open, read, seek, close, size) on the book containers' ids.
  std::uint64_t containerCalls() const { return containerCalls_; }
  std::uint32_t strayDrawCalls() const { return strayDrawCalls_; }
  std::uint32_t diagonalLineCalls() const { return diagonalLineCalls_; }
  std::optional<std::uint16_t> lastHostKeyCode() const { return lastHostKeyCode_; }
  bool viewAlive() const { return viewAlive_; }
  HostWord hostViewTable() const { return hostViewTable_; }
  // A record of firmware events ("timerControl 2", "host destroy", "memFree 0x..."), in order.
  const std::vector<std::string>& trace() const { return trace_; }
  void clearTrace() { trace_.clear(); }

 private:
  void noteFileCall(std::int32_t fileId);
  using Service = HostWord (Firmware::*)(const CallArguments&);
  // Firmware code lies in a few dense ranges, each a table of its addresses' services: a lookup
  // on every service call takes a subtraction and a compare or two.
  struct CodeRange {
    HostWord base;
    std::vector<Service> services;  // by offset from base; null where no code is
  };
  Service serviceAt(HostWord code) const {
    for (const CodeRange& range : firmwareCode_) {
      const HostWord offset = code - range.base;
      if (offset < range.services.size()) return range.services[offset];
    }
    return nullptr;
  }
  void addCode(HostWord address, Service service);
  HostWord callAppletCode(HostWord code, const CallArguments& arguments);
  void installFirmware();
  void addService(std::uint32_t entry, Service service);
  HostWord allocateFirmware(std::uint32_t size);
  HostWord makeLaunchContext();
  // Calls slot `slot` of `table` for `object`, the slot's delta applied, as the firmware does.
  HostWord callSlot(HostWord object, HostWord table, int slot, HostWord a1 = 0, HostWord a2 = 0,
                    HostWord a3 = 0);

  // One for each service of host/service_list.h: memSetService and so on.
#define VEXO_DECLARE_SERVICE(name, constant, number, signature) \
  HostWord name##Service(const CallArguments& a);
  VEXO_FIRMWARE_SERVICES(VEXO_DECLARE_SERVICE)
#undef VEXO_DECLARE_SERVICE
  HostWord hostPaintHandler(const CallArguments& a);
  HostWord hostKeyHandler(const CallArguments& a);
  HostWord hostDestroyHandler(const CallArguments& a);
  HostWord hostDefaultHandler(const CallArguments& a);

  static inline Firmware* active_ = nullptr;
  Firmware* previousActive_;
  std::unique_ptr<AppletCpu> cpu_;
  Memory memory_;
  FileStore files_;
  Display display_;
  std::vector<std::uint8_t> firmwareData_;
  std::vector<std::uint8_t> heapData_;
  Heap heap_;
  std::uint32_t firmwareUsed_ = 0;
  std::vector<CodeRange> firmwareCode_;

  HostWord bindingPair_ = 0;
  HostWord serviceTable_ = 0;
  HostWord hostViewTable_ = 0;
  HostWord launchContext_ = 0;
  HostWord defaultLaunchContext_ = 0;
  HostWord keyEvent_ = 0;
  HostWord graphicsContext_ = 0;
  HostWord parent_ = 0;

  HostWord app_ = 0;
  HostWord view_ = 0;
  bool viewAlive_ = false;
  bool painting_ = false;
  bool invalidated_ = false;
  HostWord timer_ = 0;
  HostWord listener_ = 0;
  std::int32_t timerPeriod_ = 0;
  bool timerArmed_ = false;
  std::uint64_t timerDue_ = 0;
  std::uint64_t now_ = 0;

  std::uint64_t bytesRead_ = 0;
  std::uint64_t fileReadCalls_ = 0;
  std::uint64_t containerCalls_ = 0;
  std::uint32_t strayDrawCalls_ = 0;
  std::uint32_t diagonalLineCalls_ = 0;
  std::optional<std::uint16_t> lastHostKeyCode_;
  std::vector<std::string> trace_;
};

}  // namespace vexo::sim
