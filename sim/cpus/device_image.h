// A device image as the firmware's loader takes it: the raw bytes of vexobook.bin, the address
// they are loaded at and where the code lies in them. The symbol file beside the image
// (vexobook.syms), when present, gives the load address and the code's extent; without it the
// image is taken to be linked for the default load address, and all of it after the header may
// run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/host_word.h"
#include "sim/cpus/symbol_table.h"

namespace vexo::sim {

struct DeviceImage {
  std::vector<std::uint8_t> bytes;
  HostWord loadAddress = 0;
  HostWord entry = 0;  // a Thumb address: the code right after the loader header
  HostWord codeStart = 0;
  HostWord codeEnd = 0;
  std::optional<SymbolTable> symbols;
};

// The symbol file's path for an image: the same name with the extension .syms.
std::filesystem::path symbolFileOf(const std::filesystem::path& imagePath);

// Throws std::runtime_error, naming the file, when it cannot be read, does not begin with the
// VexoBook loader header, or does not agree with its symbol file.
DeviceImage readDeviceImage(const std::filesystem::path& imagePath);

}  // namespace vexo::sim
