/*
 * Feeds lines of nm output to a symbol table and looks the symbols up again by name and by
 * address. Lines go in one at a time through addLine(), which reports whether it took them, or as
 * a whole file through read(), which throws instead. Lookups that have no single answer come back
 * empty.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/cpus/symbol_table.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

TEST(SymbolTableTest, ReadsNmLinesWithAndWithoutSizes) {
  sim::SymbolTable table;
  const char* const lines[] = {
      "00200000 T __vexobook_image_start",
      "00200018 00000008 T vexobookEntry",
      "002000dc 00000034 T vexo::onKey(unsigned long, unsigned long, unsigned long, unsigned long)",
      "0020298c 00000004 d vexo::(anonymous namespace)::activeMode",
  };
  for (const char* line : lines) EXPECT_TRUE(table.addLine(line)) << line;
  EXPECT_EQ(table.size(), 4u);

  struct Expected {
    const char* name;
    HostWord address;
    std::uint32_t size;
  };
  const Expected expected[] = {
      {"__vexobook_image_start", 0x00200000, 0},
      {"vexobookEntry", 0x00200018, 8},
      {"vexo::onKey(unsigned long, unsigned long, unsigned long, unsigned long)", 0x002000DC, 0x34},
      {"vexo::(anonymous namespace)::activeMode", 0x0020298C, 4},
  };
  for (const Expected& e : expected) {
    const auto symbol = table.find(e.name);
    ASSERT_TRUE(symbol.has_value()) << e.name;
    EXPECT_EQ(symbol->address, e.address) << e.name;
    EXPECT_EQ(symbol->size, e.size) << e.name;
  }
  // A name matches only in full, with its parameter list.
  EXPECT_FALSE(table.find("vexo::onKey").has_value());
}

TEST(SymbolTableTest, FindsTheObjectThatBeginsAtAnAddress) {
  sim::SymbolTable table;
  // The first line has no size. It shares its address with a sized object, and the lookup below
  // still answers with that object's 4 bytes.
  for (const char* line : {"00202000 D __vexobook_state_start", "00202000 00000004 d first",
                           "00202004 0000015e d second", "00202164 00000004 d third",
                           "00202164 00000008 d overlapping"}) {
    ASSERT_TRUE(table.addLine(line)) << line;
  }
  EXPECT_EQ(table.objectAt(0x00202000)->size, 4u);
  EXPECT_EQ(table.objectAt(0x00202004)->size, 0x15Eu);
  // This address lies inside the second object, which covers 0x15e bytes from 0x00202004, but only
  // an object's first byte finds it.
  EXPECT_FALSE(table.objectAt(0x00202008).has_value());
  EXPECT_FALSE(table.objectAt(0x00202164).has_value()) << "two objects of different sizes";
}

// File-local names may occur once per source file, so neither address can be picked for such a
// name.
TEST(SymbolTableTest, ANameAtTwoAddressesIsFoundNowhere) {
  sim::SymbolTable table;
  ASSERT_TRUE(table.addLine("00202000 00000004 d vexo::(anonymous namespace)::count"));
  ASSERT_TRUE(table.addLine("00202010 00000004 d vexo::(anonymous namespace)::count"));
  EXPECT_FALSE(table.find("vexo::(anonymous namespace)::count").has_value());
}

TEST(SymbolTableTest, RejectsWhatIsNotNmOutput) {
  sim::SymbolTable table;
  // In turn: nothing, no address, a bad digit in the address, a size without a type letter, no
  // name, and a bad digit in the size.
  for (const char* line : {"", "hello world", "0020zz00 T name", "00200000 00000004 name",
                           "00200000 T", "00200000 0000000g T name"}) {
    EXPECT_FALSE(table.addLine(line)) << '"' << line << '"';
  }
  EXPECT_EQ(table.size(), 0u);

  // The first line lacks a name and the second is no symbol at all; read() throws rather than
  // skipping them.
  test::TempFolder folder;
  test::writeBytes(folder / "bad.syms",
                   {'0', '0', '2', '0', '0', '0', '0', '0', ' ', 'T', '\n', 'x', '\n'});
  EXPECT_THROW(sim::SymbolTable::read(folder / "bad.syms"), std::runtime_error);
  EXPECT_THROW(sim::SymbolTable::read(folder / "missing.syms"), std::runtime_error);
}

}  // namespace
}  // namespace vexo
