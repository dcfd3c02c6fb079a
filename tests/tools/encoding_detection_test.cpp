/*
 * Checks that the encoding of a text is told from its bytes and that the bytes then decode to the
 * right characters. Samples are made by encoding known text, so the expected encoding and
 * characters are known beforehand. The detector and the decoder are fed side by side but do not
 * depend on each other: the decoder is given the expected encoding, not the detected one. Both
 * keep state between pieces, so each run needs new ones.
 */
#include "tools/encoding_detection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_encodings.h"
#include "tools/russian_prose.h"
#include "tools/text_decoder.h"

namespace vexo {
namespace {

using tools::TextEncoding;

// The bytes are in code page 1251. The same size and seed must give the same text, since one
// sample below calls this twice, once for its bytes and once for its characters.
std::string prose(std::size_t size, std::uint64_t seed) {
  const std::vector<std::uint8_t> bytes = tools::generateRussianProse(size, seed);
  return {bytes.begin(), bytes.end()};
}

struct EncodedText {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  bool byteOrderMark;
  std::u32string characters;  // what decoding gives
};

std::vector<EncodedText> encodedTexts() {
  std::vector<EncodedText> texts;
  const std::u32string russian = test::unicodeOfCp1251Text(prose(3000, 11));
  const std::u32string question = U"Привет! Как дела, Ёжик? Всё хорошо.";
  const std::u32string mixed = U"Ёлки «зелёные» — 5 €, 😀";
  texts.push_back({"UTF-8", test::utf8Of(russian), TextEncoding::Utf8, false, russian});
  // The mark is among the bytes but not among the expected characters: decoding drops it at the
  // start of a text.
  texts.push_back({"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + test::utf8Of(mixed),
                   TextEncoding::Utf8, true, mixed});
  texts.push_back({"UTF-16LE with a byte order mark", test::utf16Of(mixed, false, true),
                   TextEncoding::Utf16Le, true, mixed});
  texts.push_back({"UTF-16BE with a byte order mark", test::utf16Of(russian, true, true),
                   TextEncoding::Utf16Be, true, russian});
  texts.push_back({"code page 1251", prose(3000, 12), TextEncoding::Cp1251, false,
                   test::unicodeOfCp1251Text(prose(3000, 12))});
  texts.push_back({"KOI8-R", test::koi8rOf(russian), TextEncoding::Koi8r, false, russian});
  texts.push_back({"short code page 1251",
                   "\xCF\xF0\xE8\xE2\xE5\xF2! \xCA\xE0\xEA \xE4\xE5\xEB\xE0, \xB8\xE6\xE8\xEA?",
                   TextEncoding::Cp1251, false, U"Привет! Как дела, ёжик?"});
  texts.push_back({"short KOI8-R", test::koi8rOf(question), TextEncoding::Koi8r, false, question});
  // ASCII bytes mean the same in UTF-8 and in the code pages, and UTF-8 is the expected answer, as
  // it is for an empty text.
  texts.push_back(
      {"ASCII", "Plain ASCII text.\r\n", TextEncoding::Utf8, false, U"Plain ASCII text.\r\n"});
  texts.push_back({"empty", "", TextEncoding::Utf8, false, U""});
  return texts;
}

TEST(EncodingDetection, TellsEachEncodingAndDecodesIt) {
  for (const EncodedText& text : encodedTexts()) {
    const tools::DetectedEncoding detected = tools::detectEncoding(test::bytesOf(text.bytes));
    EXPECT_EQ(detected.encoding, text.encoding) << text.name;
    EXPECT_EQ(detected.byteOrderMark, text.byteOrderMark) << text.name;
    EXPECT_FALSE(detected.binary) << text.name;

    // Fed in pieces of every small size, detection and decoding give the same.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, text.bytes.size() + 1}) {
      tools::EncodingDetector detector;
      tools::TextDecoder decoder(text.encoding);
      std::u32string decoded;
      // Pieces of one to three bytes cut through characters such as 😀, which takes four bytes in
      // UTF-8 and in UTF-16, so an unfinished character must be carried over to the next call. The
      // last size gives the whole text at once.
      for (std::size_t at = 0; at < text.bytes.size(); at += piece) {
        const std::vector<std::uint8_t> bytes =
            test::bytesOf(std::string_view(text.bytes).substr(at, piece));
        detector.feed(bytes);
        decoder.decode(bytes, decoded);
      }
      // Only here can the decoder learn that a sequence it still holds will not be completed, so
      // this comes before the comparison.
      decoder.finish(decoded);
      EXPECT_EQ(detector.result().encoding, text.encoding) << text.name << ", pieces of " << piece;
      EXPECT_EQ(decoded, text.characters) << text.name << ", pieces of " << piece;
    }
  }
}

// Long texts are scored on a sample of their letters, from where the letters begin: after a
// long stretch of ASCII, or of well-formed UTF-8 that a line in a code page spoils.
TEST(EncodingDetection, DecidesLongTextsOnASampleOfTheirLetters) {
  const std::string russian = prose(400000, 13);
  const std::string koi8r = test::koi8rOf(test::unicodeOfCp1251Text(russian));
  const std::string ascii(200000, 'x');
  // A Cyrillic letter takes two bytes in UTF-8, so this is far longer than the 150000 bytes it is
  // made from.
  const std::string utf8 = test::utf8Of(test::unicodeOfCp1251Text(prose(150000, 14)));
  const struct {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
  } cases[] = {
      {"code page 1251", russian, TextEncoding::Cp1251},
      {"KOI8-R", koi8r, TextEncoding::Koi8r},
      {"ASCII, then code page 1251", ascii + russian, TextEncoding::Cp1251},
      {"ASCII, then KOI8-R", ascii + koi8r, TextEncoding::Koi8r},
      {"UTF-8, then code page 1251", utf8 + russian, TextEncoding::Cp1251},
      {"UTF-8, then KOI8-R", utf8 + koi8r, TextEncoding::Koi8r},
      {"UTF-8 of every length", utf8 + utf8, TextEncoding::Utf8},
  };
  for (const auto& c : cases) {
    // The first two sizes are odd, so the cuts do not keep falling between two-byte letters. The
    // third feeds the text in one call.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4099}, c.bytes.size()}) {
      tools::EncodingDetector detector;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        // substr() stops at the end of the text, so the last piece may be shorter.
        detector.feed(test::bytesOf(std::string_view(c.bytes).substr(at, piece)));
      }
      const tools::DetectedEncoding detected = detector.result();
      EXPECT_EQ(detected.encoding, c.encoding) << c.name << ", pieces of " << piece;
      EXPECT_FALSE(detected.guessed) << c.name << ", pieces of " << piece;
    }
  }
}

// The guessed flag tells how sure the answer is: 2000 bytes of prose settle it, two letters do
// not.
TEST(EncodingDetection, IsSureOnlyWithEnoughLetters) {
  EXPECT_FALSE(tools::detectEncoding(test::bytesOf(prose(2000, 3))).guessed);
  EXPECT_TRUE(tools::detectEncoding(test::bytesOf("\xE4\xE0")).guessed);  // "да": two letters
}

TEST(EncodingDetection, NulBytesOutsideUtf16AreNoText) {
  // The length is given because a string made from the literal alone would end at its first NUL
  // byte, after four of the seven bytes.
  EXPECT_TRUE(tools::detectEncoding(test::bytesOf(std::string("PK\x03\x04\0\0\xFF", 7))).binary);
  EXPECT_TRUE(
      tools::detectEncoding(test::bytesOf(test::utf16Of(U"без метки", false, false))).binary);
  EXPECT_FALSE(
      tools::detectEncoding(test::bytesOf(test::utf16Of(U"с меткой", false, true))).binary);
}

// Case does not matter, and "UTF8" and "KOI8R" pass without their hyphens. Plain "utf-16" means
// little-endian, and an unknown name gives no encoding.
TEST(EncodingDetection, NamesForTheEncodingOption) {
  const struct {
    const char* name;
    std::optional<TextEncoding> encoding;
  } cases[] = {
      {"utf-8", TextEncoding::Utf8},     {"UTF8", TextEncoding::Utf8},
      {"utf-16", TextEncoding::Utf16Le}, {"utf-16be", TextEncoding::Utf16Be},
      {"cp1251", TextEncoding::Cp1251},  {"Windows-1251", TextEncoding::Cp1251},
      {"koi8-r", TextEncoding::Koi8r},   {"KOI8R", TextEncoding::Koi8r},
      {"latin1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::encodingNamed(c.name), c.encoding) << c.name;
}

// The replacement stands for a bad sequence, not for each of its bytes: "\xC0\xAF" and the cut
// "\xE2\x80" give one each. A byte that cannot continue a sequence is read afresh, so in "a\xD0"
// "b\xFF" the 'b' is kept.
TEST(TextDecoder, BadBytesBecomeOneReplacementEach) {
  // Some literals are split because a hex escape takes all hex digits that follow: "\xD0b" would
  // be one escape. Those with NUL bytes give their length.
  const struct {
    const char* name;
    TextEncoding encoding;
    std::string bytes;
    std::u32string characters;
  } cases[] = {
      {"a broken UTF-8 sequence", TextEncoding::Utf8,
       "a\xD0"
       "b\xFF",
       U"a\uFFFDb\uFFFD"},
      {"an overlong form", TextEncoding::Utf8, "\xC0\xAF!", U"\uFFFD!"},
      {"UTF-8 cut off", TextEncoding::Utf8, "ok\xE2\x80", U"ok\uFFFD"},
      {"a lone low surrogate", TextEncoding::Utf16Le,
       std::string("\x00\xDC"
                   "a\x00",
                   4),
       U"\uFFFDa"},
      {"a high surrogate without its pair", TextEncoding::Utf16Be,
       std::string("\xD8\x3D\x00\x41", 4), U"\uFFFDA"},
      {"an odd byte at the end", TextEncoding::Utf16Le, std::string("a\x00z", 3), U"a\uFFFD"},
      {"a byte order mark later on stays", TextEncoding::Utf8,
       "\xEF\xBB\xBF"
       "a\xEF\xBB\xBF",
       U"a\uFEFF"},
      {"the unassigned byte of code page 1251", TextEncoding::Cp1251, "\x98", U"\uFFFD"},
      {"KOI8-R pseudographics", TextEncoding::Koi8r, "\x80\x81\xA3\xB3", U"─│ёЁ"},
  };
  for (const auto& c : cases) {
    tools::TextDecoder decoder(c.encoding);
    std::u32string decoded;
    decoder.decode(test::bytesOf(c.bytes), decoded);
    decoder.finish(decoded);
    EXPECT_EQ(decoded, c.characters) << c.name;
  }
}

}  // namespace
}  // namespace vexo
