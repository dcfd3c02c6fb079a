#include "sim/cpus/arm_cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/applet_seam.h"
#include "sim/cpus/device_image.h"
#include "sim/firmware/firmware.h"

namespace vexo::sim {
namespace {

constexpr std::uint32_t kPageSize = 0x1000;
// The firmware's code pages: the services below N and the host view's handlers. Nothing there is
// ever executed; every call into them is trapped.
constexpr HostWord kFirmwareCodeBase = kServiceBase;
constexpr std::uint32_t kFirmwareCodeSize = kHostHandlerCode - kServiceBase + kPageSize;
constexpr std::uint32_t kCpsrThumb = 1u << 5;
constexpr std::uint32_t kStackArguments = 3;
// Blocks of image code the core may run without calling the firmware or returning to it. The
// reader calls a service every few thousand blocks at most (5059 in the longest stretch of the
// device tests), so this many means a loop that never ends, as in a damaged image.
constexpr std::uint64_t kStuckBlocks = std::uint64_t{1} << 24;

std::uint32_t roundUpToPage(std::size_t size) {
  return static_cast<std::uint32_t>((size + kPageSize - 1) / kPageSize * kPageSize);
}

std::uint32_t size32(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(bytes.size());
}

std::string hex(std::uint64_t word) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(word));
  return text;
}

bool overlaps(HostWord base, std::uint64_t size, HostWord otherBase, std::uint64_t otherSize) {
  return base < otherBase + otherSize && otherBase < base + size;
}

// Undefined instructions where nothing may run: Thumb UDF where the services are (odd
// addresses), ARM UDF where the host view's handlers are. Should a trap ever fail to return,
// the core stops there.
std::vector<std::uint8_t> undefinedFirmwareCode() {
  std::vector<std::uint8_t> code(kFirmwareCodeSize, 0xDE);
  const std::uint8_t armUndefined[] = {0xF0, 0x00, 0xF0, 0xE7};
  for (std::size_t i = kHostHandlerCode - kFirmwareCodeBase; i < code.size(); ++i)
    code[i] = armUndefined[i % 4];
  return code;
}

}  // namespace

struct ArmCpu::Emulator {
  explicit Emulator(const std::filesystem::path& imagePath);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void check(uc_err error, const std::string& what) const;
  void map(HostWord base, std::uint32_t size, std::uint32_t permissions, std::uint8_t* bytes,
           const char* what);
  void mapWritable(HostWord base, std::uint32_t size, std::uint32_t permissions,
                   std::uint8_t* bytes, const char* what);
  bool store(std::uint64_t address, int size, std::int64_t value);
  void addHook(uc_hook* hook, int type, void* callback, HostWord begin, HostWord end);
  std::uint32_t reg(int id) const;
  void setReg(int id, std::uint32_t value);
  std::uint32_t stackWord(std::uint32_t address) const;
  [[noreturn]] void crash(const std::string& what, std::uint64_t address) const;
  void serveFirmwareCall(std::uint64_t address);
  HostWord call(HostWord code, const CallArguments& arguments);

  static void onFirmwareCode(uc_engine*, std::uint64_t address, std::uint32_t, void* emulator);
  std::uint32_t instructionsIn(std::uint64_t address, std::uint32_t size);
  static void onImageBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* emulator);
  [[noreturn]] void crashIntoNonCode(std::uint64_t address) const;
  static bool onStore(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value,
                      void* emulator);
  static bool onInvalidAccess(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                              std::int64_t, void* emulator);

  // Memory the applet writes, mapped read-only to the core; see mapWritable.
  struct WritableRegion {
    HostWord base;
    std::uint32_t size;
    std::uint8_t* bytes;
  };

  DeviceImage image;
  std::vector<std::uint8_t> memory;          // the image as loaded, up to a whole page
  std::array<WritableRegion, 4> writable{};  // the stack first: it takes the most stores
  std::size_t writableCount = 0;
  std::vector<std::uint8_t> stack;
  std::vector<std::uint8_t> bindingPage;
  std::vector<std::uint8_t> firmwareCode;
  uc_engine* uc = nullptr;
  bool counting = false;
  std::uint32_t corePageSize = kPageSize;
  // Instructions of the translated block starting at each halfword of the code, for its size.
  struct BlockInstructions {
    std::uint32_t size;
    std::uint32_t count;
  };
  std::vector<BlockInstructions> blockInstructions;
  bool running = false;
  std::uint64_t blocksSinceFirmware = 0;
  std::uint64_t instructions = 0;
  std::uint64_t services = 0;
};

void ArmCpu::Emulator::onFirmwareCode(uc_engine*, std::uint64_t address, std::uint32_t,
                                      void* emulator) {
  static_cast<Emulator*>(emulator)->serveFirmwareCall(address);
}

// The instructions the core executes for a block: one per halfword of Thumb code, except that,
// on this pre-Thumb-2 core, a BL or BLX prefix merges with the halfword after it into one
// instruction unless it ends a core page (as the core decodes them); four bytes each in ARM
// code. Only what lies in the image's code is counted. Worked out once per block.
std::uint32_t ArmCpu::Emulator::instructionsIn(std::uint64_t address, std::uint32_t size) {
  BlockInstructions& block = blockInstructions[(address - image.codeStart) / 2];
  if (block.size == size && size != 0) return block.count;
  const std::uint64_t end = std::min<std::uint64_t>(address + size, image.codeEnd);
  std::uint32_t count = 0;
  if ((reg(UC_ARM_REG_CPSR) & kCpsrThumb) == 0) {
    count = static_cast<std::uint32_t>((end - address) / 4);
  } else {
    for (std::uint64_t at = address; at + 2 <= end; at += 2, ++count) {
      const std::size_t offset = at - image.loadAddress;
      const auto halfword = static_cast<unsigned>(memory[offset] | memory[offset + 1] << 8);
      const bool blPrefix = (halfword >> 11) == 0x1E;
      if (blPrefix && at % corePageSize < corePageSize - 3u) at += 2;
    }
  }
  block = {size, count};
  return count;
}

// The one hook of every block the core runs in the image's executable pages: each more hook of
// its kind would be looked at on every block.
void ArmCpu::Emulator::onImageBlock(uc_engine*, std::uint64_t address, std::uint32_t size,
                                    void* emulator) {
  Emulator& e = *static_cast<Emulator*>(emulator);
  if (address < e.image.codeStart || address >= e.image.codeEnd) e.crashIntoNonCode(address);
  if (e.counting) e.instructions += e.instructionsIn(address, size);
  if (++e.blocksSinceFirmware <= kStuckBlocks) return;
  e.crash("ran " + std::to_string(kStuckBlocks) +
              " blocks of code without calling the firmware or returning: it is stuck in a loop",
          address);
}

void ArmCpu::Emulator::crashIntoNonCode(std::uint64_t address) const {
  crash("jump into the image's header or data, which is no code", address);
}

bool ArmCpu::Emulator::onStore(uc_engine*, uc_mem_type, std::uint64_t address, int size,
                               std::int64_t value, void* emulator) {
  return static_cast<Emulator*>(emulator)->store(address, size, value);
}

bool ArmCpu::Emulator::onInvalidAccess(uc_engine*, uc_mem_type type, std::uint64_t address,
                                       int size, std::int64_t, void* emulator) {
  const Emulator& e = *static_cast<Emulator*>(emulator);
  if (type == UC_MEM_FETCH_PROT && address >= e.image.loadAddress &&
      address - e.image.loadAddress < e.memory.size())
    e.crashIntoNonCode(address);
  if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
    e.crash("jump to an address that is neither image code nor a firmware service", address);
  }
  if (type == UC_MEM_WRITE_PROT)
    e.crash("write of " + std::to_string(size) + " bytes to read-only memory", address);
  const bool write = type == UC_MEM_WRITE_UNMAPPED;
  e.crash(std::string(write ? "write" : "read") + " of " + std::to_string(size) +
              " bytes outside the memory the firmware mapped",
          address);
}

ArmCpu::Emulator::Emulator(const std::filesystem::path& imagePath)
    : image(readDeviceImage(imagePath)),
      memory(roundUpToPage(image.bytes.size())),
      stack(kStackSize),
      bindingPage(kPageSize),
      firmwareCode(undefinedFirmwareCode()) {
  const HostWord base = image.loadAddress;
  const auto size = static_cast<std::uint64_t>(memory.size());
  struct Reserved {
    HostWord base;
    std::uint64_t size;
  };
  const Reserved reserved[] = {{kStackBase, kStackSize + kPageSize},
                               {kFirmwareCodeBase, kFirmwareCodeSize},
                               {kFirmwareData, kFirmwareDataSize},
                               {kHeapBase, kHeapSize}};
  if (base % kPageSize != 0 || base + size > 0x100000000ull ||
      std::any_of(std::begin(reserved), std::end(reserved),
                  [&](const Reserved& r) { return overlaps(base, size, r.base, r.size); })) {
    throw std::runtime_error("the device image's load address " + hex(base) +
                             " is not 4 KiB aligned or overlaps the firmware's memory");
  }

  check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc), "cannot start the emulated ARM core");
  check(uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926), "cannot select the ARM926 core");
  // The pages with code stay ordinary memory, so that a store there drops the translated code;
  // the pages after the code take the cheap stores.
  const std::uint32_t codePages = std::min(roundUpToPage(image.codeEnd - base), size32(memory));
  mapWritable(kStackBase, kStackSize, UC_PROT_READ, stack.data(), "the stack");
  map(base, codePages, UC_PROT_ALL, memory.data(), "the image's code");
  // Not executable: a jump there is caught as the core fetches, with no hook on every block.
  if (codePages < memory.size()) {
    mapWritable(base + codePages, size32(memory) - codePages, UC_PROT_READ,
                memory.data() + codePages, "the image's data");
  }
  map(kBindingPage, kPageSize, UC_PROT_READ, bindingPage.data(), "the binding page");
  map(kFirmwareCodeBase, kFirmwareCodeSize, UC_PROT_READ | UC_PROT_EXEC, firmwareCode.data(),
      "the firmware code");

  check(uc_ctl_get_page_size(uc, &corePageSize), "cannot read the core's page size");
  blockInstructions.resize((image.codeEnd - image.codeStart) / 2 + 1, BlockInstructions{0, 0});

  uc_hook hook = 0;
  addHook(&hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onFirmwareCode), kFirmwareCodeBase,
          kFirmwareCodeBase + kFirmwareCodeSize - 1);
  // The services above N live in the firmware's data, inside its service table.
  addHook(&hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onFirmwareCode), kFirmwareData,
          kFirmwareData + kFirmwareDataSize - 1);
  // The header and the data that share the code's pages are told apart by the hook itself.
  addHook(&hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onImageBlock), base, base + codePages - 1);
  // Before the crash report: a store that this hook performs is no fault.
  addHook(&hook, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(&onStore), 1, 0);
  addHook(&hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&onInvalidAccess), 1, 0);
}

ArmCpu::Emulator::~Emulator() {
  if (uc) uc_close(uc);
}

void ArmCpu::Emulator::check(uc_err error, const std::string& what) const {
  if (error != UC_ERR_OK) throw std::runtime_error(what + ": " + uc_strerror(error));
}

void ArmCpu::Emulator::map(HostWord base, std::uint32_t size, std::uint32_t permissions,
                           std::uint8_t* bytes, const char* what) {
  check(uc_mem_map_ptr(uc, base, size, permissions, bytes),
        std::string("cannot map ") + what + " at " + hex(base));
}

// Debian's Unicorn (2.0) sends every guest store to writable memory down its slow path, which
// builds and frees a collection of pages on each one to look for translated code to invalidate:
// that was most of the emulator's time. A store to memory mapped read-only to the core, done on
// the host bytes by the write protection hook (the core then drops it), costs about a quarter.
// No code runs from these regions (the trapped services in the firmware's data are served before
// their bytes matter), so no translated code goes stale.
void ArmCpu::Emulator::mapWritable(HostWord base, std::uint32_t size, std::uint32_t permissions,
                                   std::uint8_t* bytes, const char* what) {
  map(base, size, permissions, bytes, what);
  // Mapping a host pointer read-only still leaves the core's page writable: protect it again.
  check(uc_mem_protect(uc, base, size, permissions),
        std::string("cannot protect ") + what + " at " + hex(base));
  if (writableCount == writable.size()) throw std::logic_error("too many writable regions");
  writable[writableCount++] = {base, size, bytes};
}

bool ArmCpu::Emulator::store(std::uint64_t address, int size, std::int64_t value) {
  const auto length = static_cast<std::uint32_t>(size);
  for (std::size_t i = 0; i < writableCount; ++i) {
    const WritableRegion& region = writable[i];
    const std::uint64_t offset = address - region.base;
    if (offset >= region.size || region.size - offset < length) continue;
    std::uint8_t* bytes = region.bytes + offset;
    for (std::uint32_t b = 0; b < length; ++b) {
      bytes[b] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * b));
    }
    return true;
  }
  return false;
}

void ArmCpu::Emulator::addHook(uc_hook* hook, int type, void* callback, HostWord begin,
                               HostWord end) {
  check(uc_hook_add(uc, hook, type, callback, this, static_cast<std::uint64_t>(begin),
                    static_cast<std::uint64_t>(end)),
        "cannot watch the emulated core");
}

std::uint32_t ArmCpu::Emulator::reg(int id) const {
  std::uint32_t value = 0;
  uc_reg_read(uc, id, &value);
  return value;
}

void ArmCpu::Emulator::setReg(int id, std::uint32_t value) { uc_reg_write(uc, id, &value); }

std::uint32_t ArmCpu::Emulator::stackWord(std::uint32_t address) const {
  std::uint8_t bytes[4] = {};
  if (address >= kStackBase && address - kStackBase <= kStackSize - sizeof bytes) {
    std::copy_n(stack.data() + (address - kStackBase), sizeof bytes, bytes);
  } else if (uc_mem_read(uc, address, bytes, sizeof bytes) != UC_ERR_OK) {
    return 0;
  }
  return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
         static_cast<std::uint32_t>(bytes[3]) << 24;
}

void ArmCpu::Emulator::crash(const std::string& what, std::uint64_t address) const {
  static const int kRegisters[] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                   UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                   UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                   UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
  static const char* const kNames[] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                       "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
  std::string report = "vexobook: the device image crashed: " + what + " (" + hex(address) + ")\n";
  for (std::size_t i = 0; i < std::size(kRegisters); ++i) {
    char cell[24];
    std::snprintf(cell, sizeof cell, "  %-3s %s", kNames[i], hex(reg(kRegisters[i])).c_str());
    report += cell;
    if (i % 4 == 3) report += '\n';
  }
  const std::uint32_t cpsr = reg(UC_ARM_REG_CPSR);
  report += "  cpsr " + hex(cpsr) + ((cpsr & kCpsrThumb) ? " (Thumb)\n" : " (ARM)\n");
  std::fputs(report.c_str(), stderr);
  fault(what, static_cast<HostWord>(address));
}

void ArmCpu::Emulator::serveFirmwareCall(std::uint64_t address) {
  if (address == kReturnAddress) {
    uc_emu_stop(uc);
    return;
  }
  // The registers a call needs, read at once: each read of its own costs the core a lookup.
  enum : std::size_t { kR0, kR1, kR2, kR3, kSp, kLr, kCpsr, kRead };
  int ids[kRead] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                    UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_CPSR};
  std::uint32_t values[kRead] = {};
  void* places[kRead];
  for (std::size_t i = 0; i < kRead; ++i) places[i] = &values[i];
  uc_reg_read_batch(uc, ids, places, static_cast<int>(kRead));
  const HostWord code = static_cast<HostWord>(address) | ((values[kCpsr] & kCpsrThumb) ? 1u : 0u);
  blocksSinceFirmware = 0;
  Firmware* device = Firmware::active();
  if (!device || !device->ownsCode(code)) {
    crash("jump to an address that is neither image code nor a firmware service", code);
  }
  const std::uint32_t sp = values[kSp];
  const CallArguments arguments = {values[kR0],   values[kR1],       values[kR2],      values[kR3],
                                   stackWord(sp), stackWord(sp + 4), stackWord(sp + 8)};
  if (address < kHostHandlerCode || address >= kHostHandlerCode + kPageSize) ++services;
  std::uint32_t results[2] = {device->callFirmware(code, arguments), values[kLr]};
  // Back to the caller, in the state its return address says (bit 0: Thumb).
  int written[2] = {UC_ARM_REG_R0, UC_ARM_REG_PC};
  void* from[2] = {&results[0], &results[1]};
  uc_reg_write_batch(uc, written, from, 2);
}

HostWord ArmCpu::Emulator::call(HostWord code, const CallArguments& arguments) {
  if (running) fault("the firmware called applet code while the applet was running", code);
  const std::uint32_t sp = kStackBase + kStackSize - 4 * (kStackArguments + 1);
  for (std::uint32_t i = 0; i < kStackArguments; ++i) {
    const HostWord word = arguments[4 + i];
    for (std::uint32_t b = 0; b < 4; ++b) {
      stack[sp - kStackBase + 4 * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
  }
  const int argumentRegisters[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (std::size_t i = 0; i < 4; ++i) setReg(argumentRegisters[i], arguments[i]);
  setReg(UC_ARM_REG_SP, sp);
  setReg(UC_ARM_REG_LR, kReturnAddress);
  blocksSinceFirmware = 0;
  running = true;
  const uc_err error = uc_emu_start(uc, code, kReturnAddress, 0, 0);
  running = false;
  if (error != UC_ERR_OK)
    crash(std::string("the core stopped: ") + uc_strerror(error), reg(UC_ARM_REG_PC));
  return reg(UC_ARM_REG_R0);
}

ArmCpu::ArmCpu(const std::filesystem::path& imagePath)
    : emulator_(std::make_unique<Emulator>(imagePath)) {}

ArmCpu::~ArmCpu() = default;

void ArmCpu::mapMemory(Memory& memory) {
  Emulator& e = *emulator_;
  std::uint8_t* firmwareData = memory.span(kFirmwareData, kFirmwareDataSize);
  std::uint8_t* heap = memory.span(kHeapBase, kHeapSize);
  if (!firmwareData || !heap) throw std::runtime_error("the firmware's memory is not mapped");
  // Executable: the services above N are addresses inside the firmware's service table.
  e.mapWritable(kFirmwareData, kFirmwareDataSize, UC_PROT_READ | UC_PROT_EXEC, firmwareData,
                "the firmware data");
  e.mapWritable(kHeapBase, kHeapSize, UC_PROT_READ, heap, "the heap");
  memory.addRegion(e.image.loadAddress, e.memory.data(),
                   static_cast<std::uint32_t>(e.memory.size()), "applet image");
}

void ArmCpu::loadImage() {
  Emulator& e = *emulator_;
  std::copy(e.image.bytes.begin(), e.image.bytes.end(), e.memory.begin());
  std::fill(e.memory.begin() + static_cast<std::ptrdiff_t>(e.image.bytes.size()), e.memory.end(),
            std::uint8_t{0});
  std::fill(e.stack.begin(), e.stack.end(), std::uint8_t{0});
  Firmware* device = Firmware::active();
  const HostWord pair = device ? device->bindingPairAddress() : 0;
  for (std::uint32_t b = 0; b < 4; ++b) {
    e.bindingPage[kBindingPointerAddress - kBindingPage + b] =
        static_cast<std::uint8_t>(pair >> (8 * b));
  }
}

HostWord ArmCpu::enter(HostWord launchContext) {
  return emulator_->call(emulator_->image.entry, {launchContext, 0, 0, 0, 0, 0, 0});
}

HostWord ArmCpu::call(HostWord code, const CallArguments& arguments) {
  return emulator_->call(code, arguments);
}

bool ArmCpu::ownsCode(HostWord code) const {
  // The image is Thumb code: its addresses have bit 0 set.
  const HostWord address = code & ~1u;
  return (code & 1u) != 0 && address >= emulator_->image.codeStart &&
         address < emulator_->image.codeEnd;
}

HostWord ArmCpu::seamAddress() const {
  const DeviceImage& image = emulator_->image;
  if (!image.symbols) {
    throw std::runtime_error(
        "reading the screen of a device image needs its symbol file (vexobook.syms beside it)");
  }
  const auto symbol = image.symbols->find(kAppletSeamSymbol);
  if (!symbol) {
    throw std::runtime_error(std::string("the image's symbol file has no ") + kAppletSeamSymbol +
                             ": rebuild the image");
  }
  return symbol->address;
}

HostWord ArmCpu::loadAddress() const { return emulator_->image.loadAddress; }

void ArmCpu::setInstructionCounting(bool on) {
  // Counted by the block hook that is there anyway, per block rather than per instruction.
  emulator_->counting = on;
}

std::uint64_t ArmCpu::instructionsExecuted() const { return emulator_->instructions; }

std::uint64_t ArmCpu::serviceCalls() const { return emulator_->services; }

}  // namespace vexo::sim
