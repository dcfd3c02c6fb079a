#include "tools/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(Cp1251, DecodesWellFormedUtf8) {
  const std::optional<std::u32string> characters =
      tools::decodeUtf8("A\xD0\xAF\xE2\x80\x94\xF0\x9F\x98\x80");
  ASSERT_TRUE(characters);
  EXPECT_EQ(*characters, (std::u32string{U'A', 0x042F, 0x2014, 0x1F600}));
}

TEST(Cp1251, RejectsMalformedUtf8) {
  const std::string cases[] = {
      "\x80",              // a continuation byte first
      "\xD0",              // cut off
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",
      "\xCF\xF0\xE8",  // code page 1251 bytes
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(tools::decodeUtf8(bytes)) << bytes;
}

TEST(Cp1251, EncodesWhatTheCodePageHas) {
  EXPECT_EQ(tools::encodeCp1251("id \xD0\x81\xC2\xAB"), std::string("id \xA8\xAB"));  // "id Ё«"
  EXPECT_FALSE(tools::encodeCp1251("\xF0\x9F\x98\x80"));  // not in the code page
  EXPECT_FALSE(tools::encodeCp1251("\xFF"));
}

}  // namespace
}  // namespace vexo
