#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"

namespace vexo {
namespace {

TEST(Utf8, DecodesWellFormedUtf8) {
  const std::optional<std::u32string> characters =
      common::decodeUtf8("A\xD0\xAF\xE2\x80\x94\xF0\x9F\x98\x80");
  ASSERT_TRUE(characters);
  EXPECT_EQ(*characters, (std::u32string{U'A', 0x042F, 0x2014, 0x1F600}));
  EXPECT_EQ(common::utf8Of(*characters), "A\xD0\xAF\xE2\x80\x94\xF0\x9F\x98\x80");
}

TEST(Utf8, RejectsMalformedUtf8) {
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
  for (const std::string& bytes : cases) EXPECT_FALSE(common::decodeUtf8(bytes)) << bytes;
}

// Fed a byte at a time, the decoder sees a sequence broken off as one malformed sequence and
// reads the byte that broke it afresh.
TEST(Utf8, DecoderReportsEachMalformedSequenceOnce) {
  struct Case {
    std::string bytes;
    std::u32string decoded;  // U+FFFD for each malformed sequence
    bool pendingAtEnd;
  };
  const Case cases[] = {
      {"\xD0\xAF", U"\u042F", false},
      {"\xD0"
       "A",
       U"\uFFFDA", false},
      {"\xE2\x80"
       "\xD0\xAF",
       U"\uFFFD\u042F", false},
      {"\xC0\xAF"
       "b",
       U"\uFFFDb", false},
      {"\xFF\x80", U"\uFFFD\uFFFD", false},
      {"a\xF0\x9F", U"a", true},
  };
  for (const Case& c : cases) {
    common::Utf8Decoder decoder;
    std::u32string decoded;
    for (const char byte : c.bytes) {
      decoder.feed(static_cast<std::uint8_t>(byte), [&](std::optional<char32_t> character) {
        decoded += character.value_or(common::kReplacementCharacter);
      });
    }
    EXPECT_EQ(decoded, c.decoded) << c.bytes;
    EXPECT_EQ(decoder.pending(), c.pendingAtEnd) << c.bytes;
  }
}

TEST(Utf8, DecodingWithReplacementsMakesEachMalformedSequenceOneReplacement) {
  const struct {
    std::string_view bytes;
    std::u32string characters;
  } cases[] = {
      {"\xD0\x96"
       "ab",
       U"\u0416ab"},
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
      {"a\xD0", U"a\uFFFD"},  // cut off at the end
      {"\xE2\x82"
       "x",
       U"\uFFFDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::decodeUtf8Replacing(c.bytes), c.characters);
}

TEST(Cp1251, EncodesWhatTheCodePageHas) {
  EXPECT_EQ(common::encodeCp1251("id \xD0\x81\xC2\xAB"), std::string("id \xA8\xAB"));  // "id Ё«"
  EXPECT_FALSE(common::encodeCp1251("\xF0\x9F\x98\x80"));  // not in the code page
  EXPECT_FALSE(common::encodeCp1251("\xFF"));
  EXPECT_EQ(common::utf8FromCp1251("\xC0\xFF \xB8 \x98"), "Ая ё \xEF\xBF\xBD");
}

}  // namespace
}  // namespace vexo
