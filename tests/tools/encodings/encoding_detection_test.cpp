/*
 * Checks how the encoding of a text is told from its bytes, how sure the answer is, and that
 * decoding gives the right characters. Samples come from generated prose, a story and short
 * phrases, encoded by helpers, many through iconv, so the right answer is known beforehand. They
 * cover Unicode forms, Cyrillic code pages and Latin text, and the cases where these look alike.
 * The detector names a runner-up when its answer is a guess, and several tests check that along
 * with the encoding. The last tests cover option names, a character table and malformed input.
 */
#include "tools/encodings/encoding_detection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "common/cp1251.h"
#include "tests/support/command_run.h"
#include "tests/support/russian_prose.h"
#include "tests/support/text_encodings.h"
#include "tools/encodings/text_decoder.h"

namespace vexo {
namespace tools {
// Failures name the encoding.
void PrintTo(TextEncoding encoding, std::ostream* out) { *out << encodingName(encoding); }
}  // namespace tools

namespace {

using tools::TextEncoding;

// Gives code page 1251 bytes. The result must depend on size and seed alone: a sample below calls
// it twice with the same arguments and expects the bytes of one call to decode to the characters
// of the other.
std::string prose(std::size_t size, std::uint64_t seed) {
  const std::vector<std::uint8_t> bytes = test::generateRussianProse(size, seed);
  return {bytes.begin(), bytes.end()};
}

// One sample with its expected results. The characters leave out the byte order mark, which
// decoding drops at the start.
struct EncodedText {
  const char* name;
  std::string bytes;
  TextEncoding encoding;
  bool byteOrderMark;
  std::u32string characters;  // what decoding gives
};

// Each row has a name for failures, the name by which iconv knows the page, used to make the
// sample, and the answer expected from the detector.
const struct {
  const char* name;
  const char* iconvName;
  TextEncoding encoding;
} kOtherCyrillicPages[] = {
    {"code page 866", "CP866", TextEncoding::Cp866},
    {"ISO-8859-5", "ISO-8859-5", TextEncoding::Iso8859_5},
    {"Mac Cyrillic", "MAC-CYRILLIC", TextEncoding::MacCyrillic},
    {"code page 855", "CP855", TextEncoding::Cp855},
};

// Besides accented letters this has curly quotes, a dash and the euro sign. Code page 1252 has
// bytes for them and ISO-8859-1 does not, so the text belongs to the former only.
constexpr std::u32string_view kLatinText =
    U"Déjà vu: à la café, Müller aß Crème brûlée. «Señor», dit-il, “où êtes-vous?” "
    U"Ça coûte 5 € — très cher. Garçon, l'addition! Über die Brücke gehen Mädchen. "
    U"Le théâtre était plein; à côté, l'hôtel fermé. Größe, Höhe, Übung — schön.";

// Real prose: the sample library's story.
std::u32string sampleStory() {
  // The story is read from the source tree when the test runs, so that tree must still be where
  // VEXO_SOURCE_DIR points.
  return common::decodeUtf8(
             test::fileText(std::filesystem::path(VEXO_SOURCE_DIR) / "samples" / "story-ru.txt"))
      .value();
}

std::vector<EncodedText> encodedTexts() {
  std::vector<EncodedText> texts;
  const std::u32string russian = test::unicodeOfCp1251Text(prose(3000, 11));
  const std::u32string question = U"Привет! Как дела, Ёжик? Всё хорошо.";
  const std::u32string mixed = U"Ёлки «зелёные» — 5 €, 😀";
  texts.push_back({"UTF-8", test::utf8Of(russian), TextEncoding::Utf8, false, russian});
  texts.push_back({"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + test::utf8Of(mixed),
                   TextEncoding::Utf8, true, mixed});
  texts.push_back({"UTF-16LE with a byte order mark", test::utf16Of(mixed, false, true),
                   TextEncoding::Utf16Le, true, mixed});
  texts.push_back({"UTF-16BE with a byte order mark", test::utf16Of(russian, true, true),
                   TextEncoding::Utf16Be, true, russian});
  // Without a mark the byte order has to come from the text itself. The little-endian sample is
  // long, the big-endian one a mere 35 characters.
  texts.push_back({"UTF-16LE without a byte order mark", test::utf16Of(russian, false, false),
                   TextEncoding::Utf16Le, false, russian});
  texts.push_back({"UTF-16BE without a byte order mark", test::utf16Of(question, true, false),
                   TextEncoding::Utf16Be, false, question});
  texts.push_back({"code page 1251", prose(3000, 12), TextEncoding::Cp1251, false,
                   test::unicodeOfCp1251Text(prose(3000, 12))});
  texts.push_back({"KOI8-R", test::koi8rOf(russian), TextEncoding::Koi8r, false, russian});
  texts.push_back({"short code page 1251",
                   "\xCF\xF0\xE8\xE2\xE5\xF2! \xCA\xE0\xEA \xE4\xE5\xEB\xE0, \xB8\xE6\xE8\xEA?",
                   TextEncoding::Cp1251, false, U"Привет! Как дела, ёжик?"});
  texts.push_back({"short KOI8-R", test::koi8rOf(question), TextEncoding::Koi8r, false, question});
  // The same Russian text goes into each page, so only the byte values tell these samples apart.
  for (const auto& [name, iconvName, encoding] : kOtherCyrillicPages) {
    texts.push_back({name, test::encodedIn(iconvName, russian), encoding, false, russian});
  }
  texts.push_back({"code page 1252", test::encodedIn("CP1252", kLatinText), TextEncoding::Cp1252,
                   false, std::u32string(kLatinText)});
  // In code page 1251 "яю" is the bytes FF FE, which is also the little-endian byte order mark.
  // The sample must still be read as code page 1251, with no mark reported and its first two
  // letters kept.
  const std::u32string yu = U"яют — так звали его собаку, и она всегда лаяла по утрам на ворон.";
  texts.push_back({"code page 1251 that begins as a UTF-16 byte order mark would",
                   test::encodedIn("CP1251", yu), TextEncoding::Cp1251, false, yu});
  texts.push_back(
      {"ASCII", "Plain ASCII text.\r\n", TextEncoding::Utf8, false, U"Plain ASCII text.\r\n"});
  // With no bytes to go by the answer is UTF-8, and an empty text does not count as binary.
  texts.push_back({"empty", "", TextEncoding::Utf8, false, U""});
  return texts;
}

TEST(EncodingDetection, TellsEachEncodingAndDecodesIt) {
  for (const EncodedText& text : encodedTexts()) {
    const tools::DetectedEncoding detected = tools::detectEncoding(test::bytesOf(text.bytes));
    EXPECT_EQ(detected.encoding, text.encoding) << text.name;
    EXPECT_EQ(detected.byteOrderMark, text.byteOrderMark) << text.name;
    // This holds for the UTF-16 samples too, although each space and ASCII sign in them has a zero
    // byte.
    EXPECT_FALSE(detected.binary) << text.name;

    // Fed in pieces of every small size, detection and decoding give the same.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, text.bytes.size() + 1}) {
      // Both objects keep state from one piece to the next, so each piece size starts with new
      // ones. The decoder is given the expected encoding, so a wrong detection does not spoil the
      // check of the characters.
      tools::EncodingDetector detector;
      tools::TextDecoder decoder(text.encoding);
      std::u32string decoded;
      // Pieces of one to three bytes split the four bytes of 😀, in UTF-8 as well as in UTF-16.
      // Sizes 1, 3 and 7 also split the two-byte units of UTF-16.
      for (std::size_t at = 0; at < text.bytes.size(); at += piece) {
        const std::vector<std::uint8_t> bytes =
            test::bytesOf(std::string_view(text.bytes).substr(at, piece));
        detector.feed(bytes);
        decoder.decode(bytes, decoded);
      }
      // Ends the text, so that a sequence still waiting for its remaining bytes is settled before
      // the comparison.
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
  // The Cyrillic letters double in size here, so that well over 150000 bytes of sound UTF-8 come
  // before the part in a code page.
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
      {"code page 866", test::encodedIn("CP866", test::unicodeOfCp1251Text(russian)),
       TextEncoding::Cp866},
      {"ASCII, then Mac Cyrillic",
       ascii + test::encodedIn("MAC-CYRILLIC", test::unicodeOfCp1251Text(russian)),
       TextEncoding::MacCyrillic},
  };
  for (const auto& c : cases) {
    // Odd sizes make the cuts wander through two-byte letters; the whole size feeds everything in
    // one call. The answer may not depend on how the bytes arrive.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4099}, c.bytes.size()}) {
      tools::EncodingDetector detector;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        detector.feed(test::bytesOf(std::string_view(c.bytes).substr(at, piece)));
      }
      const tools::DetectedEncoding detected = detector.result();
      EXPECT_EQ(detected.encoding, c.encoding) << c.name << ", pieces of " << piece;
      // An empty guessedOver means that no other code page came close enough to be named.
      EXPECT_FALSE(detected.guessedOver) << c.name << ", pieces of " << piece;
    }
  }
}

// Each code page is told from every other on real prose, a paragraph or the whole story.
TEST(EncodingDetection, TellsTheCyrillicCodePagesApartOnRealProse) {
  const std::u32string story = sampleStory();
  // The paragraph is 160 characters from this phrase on. If the story loses the phrase, find()
  // gives npos and substr() throws, so the two must be changed together.
  const std::u32string paragraph = story.substr(story.find(U"На берегу"), 160);
  // The list belongs to the detector, so a code page added there is tested here as well, provided
  // iconvNameOf() knows it.
  for (const TextEncoding encoding : tools::kCyrillicCodePages) {
    for (const std::u32string& text : {story, paragraph}) {
      const tools::DetectedEncoding detected =
          tools::detectEncoding(test::bytesOf(test::encodedIn(tools::iconvNameOf(encoding), text)));
      EXPECT_EQ(detected.encoding, encoding)
          << tools::encodingName(encoding) << ", " << text.size() << " characters";
      EXPECT_FALSE(detected.guessedOver)
          << tools::encodingName(encoding) << ", " << text.size() << " characters";
    }
  }
}

// A table drawn with box characters, as DOS texts hold them: in code page 1251 its borders read
// as runs of capitals ("НННН"), which no Russian word has.
TEST(EncodingDetection, TablesOfBoxDrawingDoNotMisleadIt) {
  // In code page 866 the double line '═' is the byte CD, which code page 1251 reads as 'Н'; this
  // border alone gives thirty of them in a row.
  std::u32string table = U"╔" + std::u32string(30, U'═') + U"╗\r\n║ Таблица 1. Наблюдения ║\r\n";
  // Eight turns, for 0 to 21 in steps of three. Each adds one word of four letters and 35 box
  // characters, so the borders far outweigh the Russian text.
  for (int hour = 0; hour < 24; hour += 3) {
    table +=
        U"║ " + std::u32string(1, U'0' + static_cast<char32_t>(hour / 10)) + U"0:00 ║ ясно ║\r\n";
    table += U"╟" + std::u32string(10, U'─') + U"╫" + std::u32string(19, U'─') + U"╢\r\n";
  }
  table += U"╚" + std::u32string(30, U'═') + U"╝\r\nИтого за сутки: восемь сроков.\r\n";
  // Both of these pages hold the box characters used above, at different byte values.
  for (const auto& [iconvName, encoding] :
       {std::pair{"CP866", TextEncoding::Cp866}, std::pair{"KOI8-R", TextEncoding::Koi8r}}) {
    const tools::DetectedEncoding detected =
        tools::detectEncoding(test::bytesOf(test::encodedIn(iconvName, table)));
    EXPECT_EQ(detected.encoding, encoding) << iconvName;
    EXPECT_FALSE(detected.guessedOver) << iconvName;
  }
}

// KOI8-U puts Ukrainian letters where KOI8-R has box drawing, code page 1125 where code page 866
// has Belarusian letters and symbols; Russian text is the same in both of each pair.
TEST(EncodingDetection, TellsTheUkrainianCodePagesByTheirLetters) {
  // Has the letters і, ї, є and ґ, which Russian lacks; they are what sets the Ukrainian pages
  // apart.
  const std::u32string ukrainian =
      U"Київ є столицею України, одним з найстаріших міст Європи. Її вулиці пам'ятають "
      U"багато подій. Навесні каштани квітнуть білим цвітом, і місто стає гарним. Ґанок старої "
      U"хати, де жили дід і баба, ще стоїть над річкою.";
  // The rows with the story are encoded in a Ukrainian page but expect its Russian partner:
  // without a Ukrainian letter nothing shows the difference, and the Russian page is named.
  const struct {
    const char* iconvName;
    std::u32string text;
    TextEncoding encoding;
  } cases[] = {
      {"KOI8-U", ukrainian, TextEncoding::Koi8u},
      {"CP1251", ukrainian, TextEncoding::Cp1251},
      {"KOI8-U", sampleStory().substr(0, 2000), TextEncoding::Koi8r},
      {"CP1125", ukrainian, TextEncoding::Cp1125},
      {"CP1125", sampleStory().substr(0, 2000), TextEncoding::Cp866},
  };
  for (const auto& c : cases) {
    const tools::DetectedEncoding detected =
        tools::detectEncoding(test::bytesOf(test::encodedIn(c.iconvName, c.text)));
    EXPECT_EQ(detected.encoding, c.encoding) << c.iconvName;
    // Two pages that read the text alike do not make the answer a guess, so this holds for the
    // Russian rows too.
    EXPECT_FALSE(detected.guessedOver) << c.iconvName;
  }
}

// A stray byte or a cut character spoils UTF-8 only there; in a code page nearly every letter
// is malformed UTF-8.
TEST(EncodingDetection, AFewStrayBytesLeaveUtf8Utf8) {
  const std::string utf8 = test::utf8Of(sampleStory());
  const std::string cp1251Paragraph = test::encodedIn("CP1251", sampleStory().substr(0, 200));
  // What counts is the share of bad bytes. The 200 characters in code page 1251 follow a text 500
  // times as long and leave it UTF-8. "Привет, мир!" has nine letters, too few to outweigh even
  // one stray byte, so it goes to a code page. The cuts at bytes 9000 and 18000 may split a
  // letter, which adds a little more damage.
  const struct {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
  } cases[] = {
      {"a stray byte first", "\xFF" + utf8, TextEncoding::Utf8},
      {"stray bytes within", utf8.substr(0, 9000) + "\x98" + utf8.substr(9000, 9000) + "\xC0",
       TextEncoding::Utf8},
      {"the last character cut", utf8 + "\xD0", TextEncoding::Utf8},
      {"a paragraph in code page 1251 after a long text",
       test::utf8Of(test::unicodeOfCp1251Text(prose(100000, 3))) + cp1251Paragraph,
       TextEncoding::Utf8},
      {"a paragraph of UTF-8 in a text in code page 1251",
       test::utf8Of(sampleStory().substr(0, 200)) + test::encodedIn("CP1251", sampleStory()),
       TextEncoding::Cp1251},
      {"a short text with a stray byte", test::utf8Of(U"Привет, мир!") + "\xFF",
       TextEncoding::Cp1251},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools::detectEncoding(test::bytesOf(c.bytes)).encoding, c.encoding) << c.name;
  }
}

// A character cut off at the end counts as one stray byte: UTF-8 wants a hundred characters above
// ASCII for each. So a short text ending in a code page's letter that could begin a sequence is
// read in a code page, its last letter kept.
TEST(EncodingDetection, ACharacterCutOffAtTheEndCountsAsAStrayByte) {
  // Gives the asked number of well-formed characters above ASCII and nothing else, so the counts
  // in the rows are exact.
  const auto letters = [](std::size_t count) {
    return test::utf8Of(std::u32string(count, U'\u044F'));
  };
  // One cut character needs 100 good ones: 99 fail and 100 pass. A stray byte and a cut character
  // need 200 together: 150 + 49 = 199 fail and 150 + 50 = 200 pass. The cut "\xE2\x80" is two
  // bytes but counts once. "Hello, \xC6" has no good character above ASCII at all.
  const struct {
    const char* name;
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"ASCII and a letter of code page 1251", "Hello, \xC6", false},
      {"99 characters and a cut one", letters(99) + "\xD1", false},
      {"100 characters and a cut one", letters(100) + "\xD1", true},
      {"a stray byte, 199 characters and a cut one",
       letters(150) + "\xFF" + letters(49) + "\xE2\x80", false},
      {"a stray byte, 200 characters and a cut one",
       letters(150) + "\xFF" + letters(50) + "\xE2\x80", true},
  };
  for (const auto& c : cases) {
    const TextEncoding detected = tools::detectEncoding(test::bytesOf(c.bytes)).encoding;
    // Only UTF-8 or not is checked, since a row of one repeated letter says little about which
    // code page it would be. The failure names what was found.
    EXPECT_EQ(detected == TextEncoding::Utf8, c.utf8)
        << c.name << ": " << tools::encodingName(detected);
  }
  // One letter tells no code page from another: a guess, which add names.
  EXPECT_TRUE(tools::detectEncoding(test::bytesOf("Hello, \xC6")).guessedOver);
}

// Two words are too few for the letters' frequencies alone: in the wrong code pages the same bytes
// read as capitals inside words, which Russian does not write.
TEST(EncodingDetection, CapitalsInsideWordsTellTheCodePageOfTwoWords) {
  // For example, "земли" in code page 1251 is E7 E5 EC EB E8, which KOI8-R reads as the capitals
  // "ГЕЛКХ", because the two pages have their small and capital letters in opposite halves.
  const struct {
    std::u32string_view text;
    const char* iconvName;
    TextEncoding encoding;
  } cases[] = {
      {U"земли между", "CP1251", TextEncoding::Cp1251},
      {U"шлюпка уже", "KOI8-R", TextEncoding::Koi8r},
      {U"мачта с", "CP866", TextEncoding::Cp866},
      {U"чтобы свезти", "ISO-8859-5", TextEncoding::Iso8859_5},
      {U"на коленях", "MAC-CYRILLIC", TextEncoding::MacCyrillic},
  };
  for (const auto& c : cases) {
    // Only the encoding is checked; with so few letters the detector may still call its answer a
    // guess.
    EXPECT_EQ(tools::detectEncoding(test::bytesOf(test::encodedIn(c.iconvName, c.text))).encoding,
              c.encoding)
        << c.iconvName;
  }
}

TEST(EncodingDetection, IsSureOnlyWithEnoughLetters) {
  // The two ends of the scale: 2000 bytes of prose leave no rival, and two letters always leave
  // one.
  EXPECT_FALSE(tools::detectEncoding(test::bytesOf(prose(2000, 3))).guessedOver);
  EXPECT_TRUE(tools::detectEncoding(test::bytesOf("\xE4\xE0")).guessedOver);  // "да": two letters
}

// Lowercase without я is the same bytes in code page 1251 and Mac Cyrillic: the commoner wins,
// and the other is named.
TEST(EncodingDetection, AGuessNamesTheCodePageThatCameNext) {
  const std::string bytes = test::encodedIn("CP1251", U"вот и все, кто шел по дороге");
  // The rest of the test makes sense only if both pages give the same bytes, so a difference here
  // stops it. The phrase must stay free of capitals and of 'я', which the two pages place
  // differently.
  ASSERT_EQ(bytes, test::encodedIn("MAC-CYRILLIC", U"вот и все, кто шел по дороге"));
  const tools::DetectedEncoding detected = tools::detectEncoding(test::bytesOf(bytes));
  EXPECT_EQ(detected.encoding, TextEncoding::Cp1251);
  // The optional holds the runner-up itself, not just a flag, so the note to the user can name an
  // encoding to try.
  EXPECT_EQ(detected.guessedOver, TextEncoding::MacCyrillic);
  // The whole wording is fixed here. It gives the encoding twice, first as a readable name and
  // then as the value to pass to the option.
  EXPECT_EQ(tools::guessNote(TextEncoding::MacCyrillic),
            " (a guess over Mac Cyrillic: if it reads wrong, give --encoding mac-cyrillic or "
            "another that --help lists)");
}

// Accented letters sit inside words of ASCII letters; Russian words are made of bytes above
// ASCII alone, whatever Latin words stand beside them.
TEST(EncodingDetection, TellsLatinTextByItsWords) {
  // One accented letter is enough to choose code page 1252 but not to be sure of it, so that row
  // expects a guess. In the last row the English words stand apart from the Russian ones, and the
  // answer is both right and sure.
  const struct {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    bool guessed;
  } cases[] = {
      {"French and German", test::encodedIn("CP1252", kLatinText), TextEncoding::Cp1252, false},
      {"one accented word", "The cafe\xE9 was closed.", TextEncoding::Cp1252, true},
      {"Russian among English words",
       test::encodedIn("CP1251",
                       U"Open Windows, затем нажмите Start и выберите Settings, "
                       U"потом Display: там всё видно, как на ладони. Если нет, "
                       U"откройте Control Panel."),
       TextEncoding::Cp1251, false},
  };
  for (const auto& c : cases) {
    const tools::DetectedEncoding detected = tools::detectEncoding(test::bytesOf(c.bytes));
    EXPECT_EQ(detected.encoding, c.encoding) << c.name;
    // Checks only whether there was a runner-up, not which one it was.
    EXPECT_EQ(detected.guessedOver.has_value(), c.guessed) << c.name;
  }
}

// UTF-16 without a byte order mark shows itself by its high bytes, given a few words of it.
TEST(EncodingDetection, NulBytesOutsideUtf16AreNoText) {
  // The literal has NUL bytes inside, so its length of seven is given; without it the string would
  // end after four bytes.
  EXPECT_TRUE(tools::detectEncoding(test::bytesOf(std::string("PK\x03\x04\0\0\xFF", 7))).binary);
  // Zeros alone could pass as pairs of UTF-16, but they make no words and must be reported as
  // binary.
  EXPECT_TRUE(tools::detectEncoding(test::bytesOf(std::string(4096, '\0'))).binary);
  // Nine characters without a mark are too few to be known as UTF-16, so their zero byte makes the
  // text binary. With a mark, a text just as short is accepted.
  EXPECT_TRUE(
      tools::detectEncoding(test::bytesOf(test::utf16Of(U"без метки", false, false))).binary);
  EXPECT_FALSE(
      tools::detectEncoding(test::bytesOf(test::utf16Of(U"с меткой", false, true))).binary);
}

// One encoding may have several names, with case ignored and some hyphens optional. "utf-16"
// stands for the little-endian form, and Latin-1 and code page 1252 are kept apart. A code page
// that is not supported and an empty name give no encoding.
TEST(EncodingDetection, NamesForTheEncodingOption) {
  const struct {
    const char* name;
    std::optional<TextEncoding> encoding;
  } cases[] = {
      {"utf-8", TextEncoding::Utf8},
      {"UTF8", TextEncoding::Utf8},
      {"utf-16", TextEncoding::Utf16Le},
      {"utf-16be", TextEncoding::Utf16Be},
      {"cp1251", TextEncoding::Cp1251},
      {"Windows-1251", TextEncoding::Cp1251},
      {"koi8-r", TextEncoding::Koi8r},
      {"KOI8R", TextEncoding::Koi8r},
      {"cp866", TextEncoding::Cp866},
      {"IBM866", TextEncoding::Cp866},
      {"iso-8859-5", TextEncoding::Iso8859_5},
      {"x-mac-cyrillic", TextEncoding::MacCyrillic},
      {"latin1", TextEncoding::Latin1},
      {"ISO-8859-1", TextEncoding::Latin1},
      {"windows-1252", TextEncoding::Cp1252},
      {"KOI8-U", TextEncoding::Koi8u},
      {"RUSCII", TextEncoding::Cp1125},
      {"ibm855", TextEncoding::Cp855},
      {"cp1131", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::encodingNamed(c.name), c.encoding) << c.name;
  // The list is compared as a whole, order and final "or" included, so adding or renaming an
  // encoding means changing this text as well.
  EXPECT_EQ(tools::encodingOptionList(),
            "utf-8, utf-16, utf-16be, cp1251, koi8-r, koi8-u, cp866, cp1125, iso-8859-5, "
            "mac-cyrillic, cp855, latin-1 or cp1252");
}

// The one table written by hand, the device's own code page, agrees with iconv's.
TEST(TextEncoding, CodePage1251AgreesWithIconv) {
  const tools::ByteCharacters& byIconv = tools::byteCharactersOf(TextEncoding::Cp1251);
  // The counter is wider than a byte on purpose: an 8-bit one would wrap from 255 to 0 and never
  // end the loop. Unassigned bytes are compared too, so both tables must treat them alike.
  for (unsigned byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(byIconv[byte], common::unicodeOfCp1251(static_cast<std::uint8_t>(byte)))
        << "byte " << byte;
  }
}

// A malformed sequence gives one replacement however many bytes it has: the cut "\xE2\x80" gives
// one. What follows it is kept: after the high surrogate D83D the 'A' still comes through. The
// same byte differs by page: 80 is a control character in Latin-1 and the euro sign in code page
// 1252, where 81 is unassigned and is replaced.
TEST(TextDecoder, BadBytesBecomeOneReplacementEach) {
  // Literals are split where a hex escape would otherwise swallow the next letter, as in "\xD0"
  // "b". Those with zero bytes are given a length, or they would be cut short.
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
      {"code page 866", TextEncoding::Cp866, "\x80\xA0\xE0\xF1\xB0", U"Аарё░"},
      {"ISO-8859-5", TextEncoding::Iso8859_5, "\xB0\xD0\xA1\xF1", U"АаЁё"},
      {"Mac Cyrillic", TextEncoding::MacCyrillic, "\x80\xDF\xDE\xFF", U"Аяё¤"},
      {"Latin-1 keeps its controls", TextEncoding::Latin1, "\xE9\x80", U"é\u0080"},
      {"code page 1252", TextEncoding::Cp1252, "\xE9\x80\x81", U"é€\uFFFD"},
      {"KOI8-U", TextEncoding::Koi8u, "\xA4\xA6\xA7\xAD\xC1", U"єіїґа"},
  };
  for (const auto& c : cases) {
    tools::TextDecoder decoder(c.encoding);
    std::u32string decoded;
    decoder.decode(test::bytesOf(c.bytes), decoded);
    // The cut sequence and the odd last byte become replacements only once the decoder is told
    // that the text has ended.
    decoder.finish(decoded);
    EXPECT_EQ(decoded, c.characters) << c.name;
  }
}

}  // namespace
}  // namespace vexo
