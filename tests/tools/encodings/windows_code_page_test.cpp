/*
 * Looks up tables by code page number and compares two entries of each, one typical character and
 * the ASCII letter A; numbers that have no such table must give null.
 */
#include "tools/encodings/windows_code_page.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(WindowsCodePage, GivesTheCharactersOfTheSingleByteCodePagesByNumber) {
  const struct {
    int number;
    std::uint8_t byte;
    char32_t character;
  } cases[] = {
      {1250, 0x9D, U'ť'},  {1251, 0xC0, U'А'}, {1252, 0x80, U'€'}, {1253, 0xC1, U'Α'},
      {1254, 0xF0, U'ğ'},  {1257, 0xE0, U'ą'}, {866, 0x80, U'А'},  {437, 0x82, U'é'},
      {10000, 0x8E, U'é'}, {874, 0xA1, U'ก'},
  };
  for (const auto& c : cases) {
    const tools::ByteCharacters* characters = tools::windowsCodePageCharacters(c.number);
    // An ASSERT because the next line dereferences the pointer; the streamed number tells which
    // case failed.
    ASSERT_NE(characters, nullptr) << c.number;
    EXPECT_EQ((*characters)[c.byte], c.character) << c.number;
    EXPECT_EQ((*characters)['A'], U'A') << c.number;
  }
}

TEST(WindowsCodePage, KnowsNoCodePageOfTwoByteCharactersNorAnUnknownNumber) {
  for (const int number : {932, 936, 949, 950, 0, -1, 65001}) {
    EXPECT_EQ(tools::windowsCodePageCharacters(number), nullptr) << number;
  }
}

}  // namespace
}  // namespace vexo
