#include "tools/device_text/device_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "render/font.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/text_encodings.h"

namespace vexo {
namespace {

// The device bytes of a text and what it left out, through the writer as one paragraph.
struct Written {
  std::string bytes;
  std::string unmapped;
};

Written written(std::u32string_view text) {
  std::string out;
  tools::DeviceTextWriter writer(
      [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  writer.text(text);
  writer.finish();
  EXPECT_EQ(writer.size(), out.size());
  return {out, tools::describeUnmapped(writer.unmapped().characters())};
}

// The device bytes of characters that are all in the code page.
std::string deviceBytes(std::u32string_view characters) {
  std::string bytes;
  for (const char32_t c : characters) bytes += static_cast<char>(*common::cp1251Of(c));
  return bytes;
}

TEST(DeviceText, SpellsWhatTheFontLacksWithWhatItHas) {
  const struct {
    std::u32string text;
    std::u32string spelled;  // Latin letters written as narrow literals stay ASCII
  } cases[] = {
      {U"Hello, world!", U"Hello, world!"},
      {U"Абя", U"Абя"},
      {U"Ёлка ёж", U"Елка еж"},
      {U"«Д» „ц“ ‹a› ‘b’ ‚c‛", U"\"Д\" \"ц\" 'a' 'b' 'c'"},
      {U"a – b — c ‒ d − e ‐f", U"a - b - c - d - e -f"},
      {U"ну…", U"ну..."},
      {U"№ 5", U"No 5"},
      {U"a\u00A0b\u202Fc\u2009d", U"a b c d"},
      {U"пере\u00ADнос", U"перенос"},
      {U"за\u0301мок\u200B", U"замок"},
      {U"Київ, єдність, ґанок, Ґ, Ў ў, Ї",
       U"Ки"
       "i"
       U"в, едн"
       "i"
       U"сть, ганок, Г, У у, "
       "I"},
      {U"Crème brûlée, naïve, Ångström, Øre, Straße, Æsir, Łódź",
       U""
       "Creme brulee, naive, Angstrom, Ore, Strasse, AEsir, Lodz"},
      {U"© ® ™ ° ± × ½ • ·",
       U""
       "(c) (R) (TM) o +- x 1/2 * ."},
      {U"ﬁle ＡＢＣ",
       U""
       "file ABC"},
      {U"┌─┐│", U"+-+|"},
  };
  for (const auto& c : cases) {
    const Written out = written(c.text);
    EXPECT_EQ(out.bytes, deviceBytes(c.spelled)) << test::utf8Of(c.text);
    EXPECT_EQ(out.unmapped, "") << test::utf8Of(c.text);
  }
}

TEST(DeviceText, EveryByteOfTheCodePageReachesTheDeviceAsGlyphs) {
  for (unsigned byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F || byte == 0x98)
      continue;  // DEL, and the byte the code page leaves unassigned
    const char32_t character = common::unicodeOfCp1251(static_cast<std::uint8_t>(byte));
    std::string out;
    if (tools::isSpaceCharacter(character)) continue;
    ASSERT_TRUE(tools::appendDeviceSpelling(character, out)) << std::hex << byte;
    for (const char c : out)
      EXPECT_TRUE(hasGlyph(static_cast<std::uint8_t>(c))) << std::hex << byte;
    EXPECT_EQ(out.empty(), byte == 0xAD) << std::hex << byte;  // only the soft hyphen vanishes
  }
}

TEST(DeviceText, ReportsWhatItCannotSpellOnceWithCounts) {
  const Written out = written(U"a\u2603b\u2603\U0001F600c\u2603\u0007\uFFFD");
  EXPECT_EQ(out.bytes, "abc");
  EXPECT_EQ(out.unmapped,
            "U+2603 '\u2603' (3 times), U+1F600 '\U0001F600', U+0007, U+FFFD (bytes that did not "
            "decode)");
  std::vector<tools::UnmappedCharacter> many;
  for (char32_t c = 0x4E00; c < 0x4E00 + 25; ++c) many.push_back({c, 1});
  const std::string description = tools::describeUnmapped(many, 3);
  EXPECT_NE(description.find("U+4E02"), std::string::npos);
  EXPECT_EQ(description.find("U+4E03"), std::string::npos);
  EXPECT_NE(description.find("and 22 more"), std::string::npos) << description;
  many.resize(3);
  EXPECT_EQ(tools::describeUnmapped(many, 3).find("more"), std::string::npos);
}

// Each range the writer spells from a table (the font's glyphs, the base letters of the Latin
// letters and of Latin Extended Additional, box drawing, full-width forms) spells its first and
// last character, and leaves out, and reports, the one just past either end.
TEST(DeviceText, CharactersJustPastTheEndsOfItsTablesAreLeftOutAndReported) {
  const struct {
    char32_t character;
    std::string spelled;  // empty: left out
  } cases[] = {
      {U'\u0410', test::cp1251("А")},
      {U'\u044F', test::cp1251("я")},
      {U'\u0460', ""},
      {U'\u00C0', "A"},
      {U'\u0233', "y"},
      {U'\u024F', ""},
      {U'\u0250', ""},
      {U'\u1E00', "A"},
      {U'\u1EF9', "y"},
      {U'\u1EFF', ""},
      {U'\u1F00', ""},
      {U'\u24FF', ""},
      {U'\u2500', "-"},
      {U'\u257F', "+"},
      {U'\u2580', ""},
      {U'\uFF00', ""},
      {U'\uFF01', "!"},
      {U'\uFF5E', "~"},
      {U'\uFF5F', ""},
  };
  for (const auto& c : cases) {
    const std::u32string text = std::u32string(U"x") + c.character + U"x";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.character));
    const std::string reported = std::string(code) + " '" + test::utf8Of(text.substr(1, 1)) + "'";
    const Written out = written(text);
    EXPECT_EQ(out.bytes, "x" + c.spelled + "x") << code;
    EXPECT_EQ(out.unmapped, c.spelled.empty() ? reported : "") << code;
    EXPECT_EQ(tools::deviceLineOf(text).bytes, out.bytes) << code;
  }
}

TEST(DeviceText, ParagraphsAreOneCrApartAndPartsOneEmptyLine) {
  std::string out;
  tools::DeviceTextWriter writer(
      [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  writer.emptyLine();  // nothing before it: no empty line at the start
  writer.text(U"  one\t\ttwo  ");
  writer.text(U" three\n");
  writer.endParagraph();
  writer.endParagraph();
  writer.text(U"four");
  writer.emptyLine();
  writer.emptyLine();
  writer.text(U"   ");  // spaces alone open no paragraph
  writer.endParagraph();
  writer.text(U"five");
  writer.emptyLine();  // nothing after it: no empty line at the end
  writer.finish();
  EXPECT_EQ(out, "one two three\rfour\r\rfive");
}

TEST(DeviceText, InformationLinesAreTidiedToo) {
  const tools::DeviceLine line = tools::deviceLineOf(U"  «Война  и\tмир» \u2603 ");
  EXPECT_EQ(line.bytes, test::cp1251("\"Война и мир\""));
  ASSERT_EQ(line.unmapped.size(), 1u);
  EXPECT_EQ(line.unmapped[0].character, U'\u2603');
}

TEST(DeviceText, LettersWrittenWithMarksComeOutWhole) {
  const struct {
    std::vector<std::u32string> pieces;  // handed to the writer one after another
    std::string expected;                // UTF-8
  } cases[] = {
      {{U"Мои\u0306 дядя"}, "Мой дядя"},
      {{U"Мои", U"\u0306 дядя"}, "Мой дядя"},  // the mark comes with the next piece
      {{U"Чаи", U"\u0306", U"ка"}, "Чайка"},
      {{U"Е\u0308лка и е\u0301ль"}, "Елка и ель"},
      {{U"и"}, "и"},
  };
  for (const auto& c : cases) {
    std::string out;
    tools::DeviceTextWriter writer(
        [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
        tools::ParagraphStyle::None);
    for (const std::u32string& piece : c.pieces) writer.text(piece);
    writer.finish();
    EXPECT_EQ(out, test::cp1251(c.expected)) << "case " << (&c - cases);
    EXPECT_TRUE(writer.unmapped().empty());
  }
}

TEST(DeviceText, AMarkDoesNotReachAcrossParagraphs) {
  std::string out;
  tools::DeviceTextWriter writer(
      [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  writer.text(U"и");
  writer.endParagraph();
  writer.text(U"\u0306да");
  writer.finish();
  EXPECT_EQ(out, test::cp1251("и") + "\r" + test::cp1251("да"));
}

TEST(DeviceText, InformationLinesAreComposed) {
  EXPECT_EQ(tools::deviceLineOf(U"Чаи\u0306ка").bytes, test::cp1251("Чайка"));
}

}  // namespace
}  // namespace vexo
