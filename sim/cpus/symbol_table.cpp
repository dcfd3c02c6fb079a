/*
 * Parses a symbol listing line by line into a map from name to address and size, and answers
 * lookups by name or by address. Reading a file stops with an exception at the first line that
 * does not parse, so a table is returned whole or not at all. A name seen at two addresses stays
 * in the map but is marked, and both lookups pass over it.
 */
#include "sim/cpus/symbol_table.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace vexo::sim {
namespace {

// Cuts the next field off the front of rest and leaves rest at the space after it. An empty result
// means that nothing but spaces was left.
std::string_view nextField(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = rest.find(' ');
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return field;
}

std::optional<std::uint32_t> hexValue(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole field must be hexadecimal: "1g" stops early, and a value over 32 bits is an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

SymbolTable SymbolTable::read(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the symbol file " + path.string());
  SymbolTable table;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines count too, so that the number in the message matches the file.
    ++number;
    if (line.empty()) continue;
    if (!table.addLine(line)) {
      throw std::runtime_error(path.string() + ":" + std::to_string(number) +
                               ": not a line of nm output");
    }
  }
  return table;
}

bool SymbolTable::addLine(std::string_view line) {
  std::string_view rest = line;
  const auto address = hexValue(nextField(rest));
  if (!address) return false;
  std::string_view field = nextField(rest);
  std::uint32_t size = 0;
  // The size is optional and is told from the type by its length: in "1000 20 T main" the second
  // field has two characters, in "1000 T main" only one.
  if (field.size() > 1) {
    const auto value = hexValue(field);
    if (!value) return false;
    size = *value;
    field = nextField(rest);
  }
  if (field.size() != 1) return false;
  // The name is the whole rest of the line, since demangled names may contain spaces.
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  const std::string name(rest.substr(start));

  const auto [it, inserted] = symbols_.try_emplace(name, Entry{{*address, size}, false});
  // A repeat at the same address is harmless and keeps the first size.
  if (!inserted && it->second.symbol.address != *address) it->second.ambiguous = true;
  return true;
}

std::optional<ImageSymbol> SymbolTable::find(std::string_view name) const {
  const auto it = symbols_.find(std::string(name));
  if (it == symbols_.end() || it->second.ambiguous) return std::nullopt;
  return it->second.symbol;
}

std::optional<ImageSymbol> SymbolTable::objectAt(HostWord address) const {
  std::optional<ImageSymbol> found;
  for (const auto& [name, entry] : symbols_) {
    const ImageSymbol& symbol = entry.symbol;
    if (entry.ambiguous || symbol.address != address || symbol.size == 0) continue;
    // The map has no fixed order, so two sizes at one address give no answer rather than a chance
    // one.
    if (found && found->size != symbol.size) return std::nullopt;
    found = symbol;
  }
  return found;
}

}  // namespace vexo::sim
