#include "tools/cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(DeviceText, MapsAsciiAndCyrillicAndReportsTheRest) {
  struct Case {
    std::string utf8;
    std::string bytes;
    std::string unmapped;
  };
  const Case cases[] = {
      {"Hello, world!", "Hello, world!", ""},
      {"\xD0\x90\xD0\xB1\xD1\x8F", "\xC0\xE1\xFF", ""},                    // Абя
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xD1\x91", "\xC5\xEB\xEA\xE0 \xE5", ""},  // Ёлка ё
      {"\xC2\xAB\xD0\x94\xC2\xBB", "?\xC4?", "U+00AB '\xC2\xAB', U+00BB '\xC2\xBB'"},  // «Д»
      {"a\xE2\x80\x94" "b\xE2\x80\x94", "a?b?", "U+2014 '\xE2\x80\x94' (2 times)"},
      {"\xF0\x9F\x98\x80", "?", "U+1F600 '\xF0\x9F\x98\x80'"},
  };
  for (const Case& c : cases) {
    const std::optional<std::u32string> characters = tools::decodeUtf8(c.utf8);
    ASSERT_TRUE(characters) << c.utf8;
    const tools::DeviceText text = tools::deviceTextOf(*characters);
    EXPECT_EQ(text.bytes, c.bytes) << c.utf8;
    EXPECT_EQ(tools::describeUnmapped(text.unmapped), c.unmapped) << c.utf8;
  }
}

TEST(DeviceText, RejectsMalformedUtf8) {
  const std::string cases[] = {
      "\x80",              // a continuation byte first
      "\xD0",              // cut off
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",
      "\xCF\xF0\xE8",      // code page 1251 bytes
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(tools::decodeUtf8(bytes)) << bytes;
}

TEST(DeviceText, ImportsUtf8OrCodePage1251WithCarriageReturns) {
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    std::size_t unmapped;
  };
  const Case cases[] = {
      {"UTF-8 with LF", "\xD0\x9F\xD1\x80\xD0\xB8\n\xD0\xB2\xD0\xB5\xD1\x82\n", "\xCF\xF0\xE8\r\xE2\xE5\xF2\r", 0},
      {"UTF-8 with a byte order mark and CR LF", "\xEF\xBB\xBFok\r\nyes\r\n", "ok\ryes\r", 0},
      {"code page 1251 with CR LF", "\xCF\xF0\xE8\r\n\xA8\xB8", "\xCF\xF0\xE8\r\xC5\xE5", 0},
      {"code page 1251 quotes", "\xAB\xCF\xBB", "?\xCF?", 2},
      {"lone CR stays", "a\rb\n\rc", "a\rb\r\rc", 0},
      {"empty", "", "", 0},
  };
  for (const Case& c : cases) {
    const tools::DeviceText text = tools::importText(c.file);
    EXPECT_EQ(text.bytes, c.bytes) << c.name;
    EXPECT_EQ(text.unmapped.size(), c.unmapped) << c.name;
  }
}

}  // namespace
}  // namespace vexo
