/*
 * Checks the conversions of code page 1251 and KOI8-R in both directions, byte to character and
 * back. The first two tests run over kCodePages, so a page added there gets the same checks; the
 * last calls each page's function by name, since the letters lie in different places.
 */
#include "common/code_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

struct CodePage {
  const char* name;
  char32_t (*unicodeOf)(std::uint8_t);
  std::optional<std::uint8_t> (*byteOf)(char32_t);
};

const CodePage kCodePages[] = {
    {"code page 1251", common::unicodeOfCp1251, common::cp1251Of},
    {"KOI8-R", common::unicodeOfKoi8r, common::koi8rOf},
};

TEST(CodePages, EveryAssignedByteComesBackFromItsCharacter) {
  for (const CodePage& page : kCodePages) {
    int assigned = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
      const char32_t character = page.unicodeOf(static_cast<std::uint8_t>(byte));
      if (character == 0xFFFD) continue;
      ++assigned;
      EXPECT_EQ(page.byteOf(character), byte) << page.name << " byte " << byte;
    }
    // Keeps the loop from passing on a table that leaves many bytes unassigned.
    EXPECT_GE(assigned, 255) << page.name;
  }
}

TEST(CodePages, CharactersTheyLackHaveNoByte) {
  for (const CodePage& page : kCodePages) {
    // 0x0552 shares its low byte with 0x0452, and 0x80 would fit a byte unchanged: neither may be
    // matched by cutting the number down.
    for (const char32_t character :
         {char32_t{0x80}, char32_t{0x0100}, char32_t{0x0452 + 0x100}, char32_t{0x2601},
          char32_t{0xFFFD}, char32_t{0x1F600}, char32_t{0x10FFFF}}) {
      EXPECT_FALSE(page.byteOf(character))
          << page.name << " U+" << std::hex << static_cast<std::uint32_t>(character);
    }
  }
}

TEST(CodePages, TheRussianAlphabetLiesWhereEachPagePutsIt) {
  const std::u32string alphabet =
      U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(common::cp1251Of(alphabet[i]), 0xC0 + i);
  }
  EXPECT_EQ(common::cp1251Of(U'Ё'), 0xA8);
  EXPECT_EQ(common::cp1251Of(U'ё'), 0xB8);
  // KOI8-R is not in alphabetical order, so single letters are checked.
  EXPECT_EQ(common::koi8rOf(U'А'), 0xE1);
  EXPECT_EQ(common::koi8rOf(U'я'), 0xD1);
  EXPECT_EQ(common::koi8rOf(U'ё'), 0xA3);
}

}  // namespace
}  // namespace vexo
