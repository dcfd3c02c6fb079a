/*
 * Turns an image file into a DeviceImage: the raw bytes, the load address, the range of code and
 * the entry point. The file is read whole and its loader header checked before any address is
 * worked out. The addresses then come from the symbol file if there is one, whose extent must
 * match the file's size, or else from the default load address and the header's size. Each check
 * that fails throws std::runtime_error, so a caller never gets a half-filled image.
 */
#include "sim/cpus/device_image.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/little_endian.h"
#include "device/loader_header.h"

namespace vexo::sim {
namespace {

std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return common::loadLe32(bytes.data() + offset);
}

bool hasLoaderHeader(const std::vector<std::uint8_t>& bytes) {
  // Comes before the field reads, so an empty or short file is turned away without reading past
  // its bytes.
  if (bytes.size() < kLoaderHeaderSize) return false;
  return wordAt(bytes, 0) == kLoaderHeader.leadWord &&
         std::memcmp(bytes.data() + 4, kLoaderHeader.programName,
                     sizeof kLoaderHeader.programName) == 0 &&
         wordAt(bytes, 16) == kLoaderHeader.reserved &&
         wordAt(bytes, 20) == kLoaderHeader.trailWord;
}

HostWord symbolAddress(const SymbolTable& symbols, const char* name,
                       const std::filesystem::path& file) {
  const auto symbol = symbols.find(name);
  if (!symbol)
    throw std::runtime_error(file.string() + " has no symbol " + name + ": rebuild the image");
  return symbol->address;
}

}  // namespace

std::filesystem::path symbolFileOf(const std::filesystem::path& imagePath) {
  std::filesystem::path path = imagePath;
  return path.replace_extension(".syms");
}

DeviceImage readDeviceImage(const std::filesystem::path& imagePath) {
  // Opened at its end, so that tellg below gives the file's size; the seek back to 0 must come
  // before the read.
  std::ifstream in(imagePath, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read the device image " + imagePath.string());
  DeviceImage image;
  image.bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(image.bytes.data()),
          static_cast<std::streamsize>(image.bytes.size()));
  if (!in) throw std::runtime_error("cannot read the device image " + imagePath.string());
  if (!hasLoaderHeader(image.bytes)) {
    throw std::runtime_error(imagePath.string() +
                             " is not a VexoBook device image (no loader header)");
  }
  const auto size = static_cast<HostWord>(image.bytes.size());

  const std::filesystem::path symbolFile = symbolFileOf(imagePath);
  if (std::filesystem::exists(symbolFile)) {
    image.symbols = SymbolTable::read(symbolFile);
    image.loadAddress = symbolAddress(*image.symbols, "__vexobook_image_start", symbolFile);
    const HostWord end = symbolAddress(*image.symbols, "__vexobook_image_end", symbolFile);
    // With a start of 0x1000 and an end of 0x3000, the file must hold exactly 0x2000 bytes. An end
    // below the start wraps to a large unsigned number.
    if (end - image.loadAddress != size) {
      throw std::runtime_error(symbolFile.string() + " belongs to another build than " +
                               imagePath.string());
    }
    image.codeStart = symbolAddress(*image.symbols, "__vexobook_entry", symbolFile);
    image.codeEnd = symbolAddress(*image.symbols, "__vexobook_code_end", symbolFile);
  } else {
    image.loadAddress = kDefaultLoadAddress;
    image.codeStart = image.loadAddress + kLoaderHeaderSize;
    image.codeEnd = image.loadAddress + size;
  }
  // Bit 0 selects Thumb state. The entry follows from the load address in both branches, not from
  // the entry symbol.
  image.entry = (image.loadAddress + kLoaderHeaderSize) | 1u;
  return image;
}

}  // namespace vexo::sim
