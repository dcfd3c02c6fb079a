/*
 * Checks code page 1251 alone, in both directions: bytes to characters and back, characters
 * without a byte, and the places of the Russian letters.
 */
#include "common/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(CodePage1251, EveryAssignedByteComesBackFromItsCharacter) {
  int assigned = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t character = common::unicodeOfCp1251(static_cast<std::uint8_t>(byte));
    if (character == 0xFFFD) continue;
    ++assigned;
    EXPECT_EQ(common::cp1251Of(character), byte) << "byte " << byte;
  }
  // One byte of the 256 is unassigned and was skipped as U+FFFD.
  EXPECT_EQ(assigned, 255);
}

TEST(CodePage1251, CharactersItLacksHaveNoByte) {
  for (const char32_t character :
       {char32_t{0x80}, char32_t{0x0100}, char32_t{0x0452 + 0x100}, char32_t{0x2601},
        char32_t{0xFFFD}, char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    EXPECT_FALSE(common::cp1251Of(character))
        << "U+" << std::hex << static_cast<std::uint32_t>(character);
  }
}

TEST(CodePage1251, TheRussianAlphabetLiesWhereThePagePutsIt) {
  const std::u32string alphabet =
      U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
  // The letters fill 0xC0 to 0xFF in order, 32 capitals and then 32 small ones; Ё and ё lie
  // outside that run.
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(common::cp1251Of(alphabet[i]), 0xC0 + i);
  }
  EXPECT_EQ(common::cp1251Of(U'Ё'), 0xA8);
  EXPECT_EQ(common::cp1251Of(U'ё'), 0xB8);
}

}  // namespace
}  // namespace vexo
