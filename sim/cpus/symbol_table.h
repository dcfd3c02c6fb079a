// The device image's symbols, as the image build writes them next to vexobook.bin
// (vexobook.syms: `arm-none-eabi-nm --demangle --print-size --numeric-sort` of the ELF). The
// emulated handheld finds the applet's seam record (app/applet_seam.h) through them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/host_word.h"

namespace vexo::sim {

struct ImageSymbol {
  HostWord address = 0;
  std::uint32_t size = 0;  // 0 where nm reports none
};

class SymbolTable {
 public:
  // Throws std::runtime_error when the file cannot be read or a line is not nm output.
  static SymbolTable read(const std::filesystem::path& path);
  // One line of nm output: "address [size] type name"; false when the line is not one.
  bool addLine(std::string_view line);

  // By demangled name, e.g. "vexobookAppletSeam" or "vexo::currentBook". Empty when there is
  // none, or more than one (two files' anonymous namespaces).
  std::optional<ImageSymbol> find(std::string_view name) const;
  // The object that begins at address: the symbol there with a size. Empty when there is none, or
  // several of different sizes.
  std::optional<ImageSymbol> objectAt(HostWord address) const;
  std::size_t size() const { return symbols_.size(); }

 private:
  struct Entry {
    ImageSymbol symbol;
    bool ambiguous = false;
  };
  std::unordered_map<std::string, Entry> symbols_;
};

}  // namespace vexo::sim
