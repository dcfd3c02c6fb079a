/*
 * Checks the reading of RTF into device text, mostly on small documents written out in the cases.
 * imported() runs a document through the importer and a writer and gathers the text, the
 * description and what the writer recorded; failure() gives the message of a refusal. Texts are
 * compared after a trip through CP1251, so accents, dashes and quotes appear in their simpler
 * forms. Later tests read fixtures whole, cut short and overwritten, and the last one goes through
 * the general book importer.
 */
#include "tools/readers/rtf/rtf_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

// What one import gave, from the importer and from the writer, kept after both are gone.
struct Imported {
  std::string text;  // UTF-8, a CR between lines
  tools::RtfImport rtf;
  std::vector<std::uint64_t> chapterStarts;
  // Characters that the writer found no CP1251 text for.
  std::vector<tools::UnmappedCharacter> unmapped;
};

// Without a forced encoding the document's own code pages and fonts decide.
Imported imported(const std::string& document,
                  const std::optional<tools::TextEncoding>& forced = std::nullopt) {
  const std::vector<std::uint8_t> bytes = test::bytesOf(document);
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); },
      tools::ParagraphStyle::None);
  // The importer gets a function that opens a fresh source over the same bytes, so it can read
  // from the start again. The name "book.rtf" appears in its messages, and the tests of refusals
  // look for it there.
  tools::RtfImport rtf =
      tools::importRtf([&bytes]() { return std::make_unique<tools::MemorySource>(bytes); },
                       bytes.size(), forced, "book.rtf", writer, nullptr);
  return {common::utf8FromCp1251(text), std::move(rtf), writer.chapterStarts(),
          writer.unmapped().characters()};
}

// Returns an empty string when the document is read. Exceptions other than ImportError pass
// through and fail the test.
std::string failure(const std::string& document) {
  try {
    imported(document);
  } catch (const tools::ImportError& error) {
    return error.what();
  }
  return "";
}

// The bytes are kept as they are, without decoding, so that tests can cut and overwrite them by
// position.
std::string fixture(const std::string& name) {
  const std::vector<std::uint8_t> bytes =
      test::readBytes(std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/rtf" / name);
  return std::string(bytes.begin(), bytes.end());
}

TEST(RtfImport, DecodesBytesInTheirFontsCodePageAndUnicodeWithItsStandIns) {
  const struct {
    const char* name;
    std::string document;
    std::string text;
  } cases[] = {
      {"\\'hh in the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2}",
       "Прив"},
      {"the font's charset over the document's 1252",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times;}}"
       "\\f0 \\'cf\\'f0\\'e8\\'e2}",
       "Прив"},
      {"the default font's charset for text of no font",
       "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 A;}{\\f1\\fcharset204 B;}}\\'cf\\'f0}", "Пр"},
      {"a font's \\cpg over its charset",
       "{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset0\\cpg1251 A;}}\\f2 \\'cf\\'f0}", "Пр"},
      {"charset 0 in a document of 1252 is Latin",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 A;}}\\f0 caf\\'e9}", "cafe"},
      {"charset 238 is code page 1250", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 A;}}\\f0 \\'9d}",
       "t"},
      {"fonts change within a paragraph and \\plain goes back to the default",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}"
       "\\f1 \\'c4\\'e0 {\\f0 caf\\'e9} \\'e4\\'e0\\plain  \\'e9}",
       "Да cafe да e"},
      {"raw bytes above ASCII are in the code page too", "{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}",
       "При"},
      {"\\u with its stand-in", "{\\rtf1\\ansi \\u1055?\\u1088?\\u1080?}", "При"},
      {"\\uc2 passes over two stand-ins, \\'hh among them",
       "{\\rtf1\\ansi\\uc2 \\u1055\\'3f\\'3f\\u1088 ??}", "Пр"},
      {"\\uc0 passes over none", "{\\rtf1\\ansi\\uc0 \\u1055 x}", "Пx"},
      {"\\uc ends with its group", "{\\rtf1\\ansi {\\uc3 \\u1055???}\\u1088?x}", "Прx"},
      {"a stand-in cut by its group's end", "{\\rtf1\\ansi {\\u1055}x}", "Пx"},
      {"a control word is a stand-in", "{\\rtf1\\ansi \\u1055\\'d0x\\u1088\\emdash y}", "Пxрy"},
      {"symbols", "{\\rtf1\\ansi a\\~b \\{c\\} d\\\\e f\\-g h\\_i}", "a b {c} d\\e fg h-i"},
      {"words for characters",
       "{\\rtf1\\ansi a\\tab b\\emdash c\\ldblquote d\\rdblquote\\lquote e\\rquote}",
       "a b-c\"d\"'e'"},
      {"a control word's space is its own", "{\\rtf1\\ansi\\b bold\\b0  plain}", "bold plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(imported(c.document).text, c.text) << c.name;
  }
}

TEST(RtfImport, ACharacterOutsideTheBasicPlaneComesFromItsSurrogatePair) {
  // RTF writes these numbers as signed 16-bit values. -10179 + 65536 is D83D and -8704 + 65536 is
  // DE00, the two surrogates of U+1F600.
  const Imported book = imported("{\\rtf1\\ansi Smile \\u-10179?\\u-8704?.}");
  EXPECT_EQ(book.text, "Smile .");
  // One entry, not two: the halves are joined before the writer sees them. The size is asserted
  // first because the next line indexes the list.
  ASSERT_EQ(book.unmapped.size(), 1u);
  EXPECT_EQ(book.unmapped[0].character, U'\U0001F600');
}

TEST(RtfImport, ForcedEncodingReadsEveryByteInIt) {
  // Both the document and its font say Latin here, and the forced encoding overrules them.
  EXPECT_EQ(imported("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 A;}}\\f0 \\'cf\\'f0}",
                     tools::TextEncoding::Cp1251)
                .text,
            "Пр");
}

TEST(RtfImport, LeavesOutWhatIsNoText) {
  const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Times New Roman;}}";
  // Each document stands between "Before " and "after.", so a case fails if its content leaks into
  // the text and also if the reader skips too far. In the binary picture, \bin6 covers the six
  // bytes }{\x{} and the brace after them closes the picture; counting those braces as groups
  // would lose the place.
  const struct {
    const char* name;
    std::string document;
  } cases[] = {
      {"font, color and style tables",
       "{\\colortbl;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}"},
      {"a picture", "{\\pict\\pngblip\\picw10 89504e470d0a1a0a}"},
      {"a picture of binary data with braces in it", "{\\pict\\bin6 }{\\x{}}"},
      {"an object with its result", "{\\object\\objemb{\\*\\objdata 0102}{\\result Obj}}"},
      {"headers and footers", "{\\header Head}{\\footerl Foot}"},
      {"an unknown destination after \\*", "{\\*\\unknownthing Secret {nested} text}"},
      {"a field's code", "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt }}"},
      {"hidden text", "{\\v Hidden}"},
      {"a tracked deletion", "{\\deleted Gone}"},
      {"comments", "{\\*\\atnid J}{\\*\\annotation A comment}"},
      {"bookmarks", "{\\*\\bkmkstart mark}{\\*\\bkmkend mark}"},
      {"the information", "{\\info{\\title T}{\\author A}{\\company C}{\\operator O}}"},
      {"the older reader's half of \\upr", "{\\upr{Old}{\\*\\ud{}}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(imported(head + "Before " + c.document + "after.\\par}").text, "Before after.")
        << c.name;
  }
}

TEST(RtfImport, ReadsTheTitleAndTheFirstAuthorOfTheInformation) {
  const struct {
    const char* name;
    std::string info;
    std::string title;
    std::string author;
  } cases[] = {
      {"as written", "{\\info{\\title The Garden}{\\author Jane Smith}}", "The Garden",
       "Jane Smith"},
      {"in the fonts' code page",
       "{\\info{\\title \\'d1\\'e0\\'e4}{\\author \\'cf\\'b8\\'f2\\'f0}}", "Сад", "Пётр"},
      {"the Unicode half of \\upr, as LibreOffice writes it",
       "{\\info{\\upr{\\title ???}{\\*\\ud{\\title \\u1057\\'3f\\u1072\\'3f\\u1076\\'3f}}}"
       "{\\author A}{\\author B}}",
       "Сад", "A"},
  };
  for (const auto& c : cases) {
    const Imported book = imported("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset204 T;}}" +
                                   c.info + "\\f0 Text.\\par}");
    EXPECT_EQ(book.text, "Text.") << c.name;
    EXPECT_EQ(book.rtf.description.title, c.title) << c.name;
    ASSERT_EQ(book.rtf.description.authors.size(), 1u) << c.name;
    // The author's name is kept whole as a nickname, not split into parts. It keeps its "ё", as
    // the description does not go through CP1251 here.
    EXPECT_EQ(book.rtf.description.authors[0].nickname, c.author) << c.name;
  }
}

TEST(RtfImport, LaysOutParagraphsLineBreaksTablesAndHeadings) {
  // One carriage return ends a line or paragraph; two set a heading or a table apart from the text
  // around it. Empty paragraphs and page breaks add nothing, so "three\par\par Four" gives one.
  // Cells of a row are joined by a space and each row ends a line. The bytes in the style table
  // spell the Russian for "Heading", which marks a heading just as the English name does.
  const struct {
    const char* name;
    std::string body;
    std::string text;
    // Headings the writer recorded as chapter starts; a heading of a lower level, such as "Sub",
    // counts too.
    std::size_t chapters;
  } cases[] = {
      {"paragraphs and line breaks", "One\\par Two\\line three\\par\\par Four\\page\\par",
       "One\rTwo\rthree\rFour", 0},
      {"paragraphs in groups, as pandoc writes them",
       "{\\pard \\ql A {\\i b}\\par}\n{\\pard \\ql C\\par}", "A b\rC", 0},
      {"a heading by its outline level",
       "{\\pard\\outlinelevel0 Title\\par}{\\pard Text\\par}{\\pard\\outlinelevel1 Sub\\par}",
       "Title\r\rText\r\rSub", 2},
      {"body text's outline level 9 is no heading", "\\pard\\outlinelevel9 Text\\par", "Text", 0},
      {"a heading by its style's name",
       "{\\stylesheet{\\s0 Normal;}{\\s2\\b Heading 2;}{\\s3 \\'c7\\'e0\\'e3\\'ee\\'eb\\'ee\\'e2"
       "\\'ee\\'ea 3;}}\\pard\\s2 Title\\par\\pard Text\\par\\pard\\s3 Sub\\par",
       "Title\r\rText\r\rSub", 2},
      {"a heading by its style's outline level",
       "{\\stylesheet{\\s5\\outlinelevel0 Chapter;}}\\pard\\s5 Title\\par\\pard Text\\par",
       "Title\r\rText", 1},
      {"a table, as LibreOffice writes it",
       "Before\\par\\trowd\\cellx100\\cellx200\\pard\\intbl A{1}\\cell\\pard\\intbl B\\cell\\row"
       "\\trowd\\cellx100\\cellx200\\pard\\intbl C\\cell\\pard\\intbl D\\cell\\row\\pard "
       "After\\par",
       "Before\r\rA1 B\rC D\r\rAfter", 0},
      {"a table, as pandoc writes it",
       "{\\trowd\\cellx100\\cellx200\\intbl{{\\pard\\intbl A\\par}\\cell}{{\\pard\\intbl B\\par}"
       "\\cell}\\intbl\\row}{\\pard After\\par}",
       "A B\r\rAfter", 0},
      {"paragraphs within a cell", "\\trowd\\pard\\intbl A\\par B\\cell\\row\\pard After\\par",
       "A\rB\r\rAfter", 0},
      {"a list item's bullet", "{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ls1 Item\\par",
       "* Item", 0},
  };
  for (const auto& c : cases) {
    const Imported book = imported("{\\rtf1\\ansi\\ansicpg1251 " + c.body + "}");
    EXPECT_EQ(book.text, c.text) << c.name;
    EXPECT_EQ(book.chapterStarts.size(), c.chapters) << c.name;
  }
}

TEST(RtfImport, FootnotesFollowTheTextUnderOneHeadingWithTheirMarkers) {
  // A note's text is taken out of its place in the paragraph and put after the whole text, under a
  // single heading. \chftn becomes the note's number in brackets, the same in the text and at the
  // note, while a sign typed by the writer stays as it is. Endnotes join the same list, and a note
  // with several paragraphs keeps its breaks.
  const struct {
    const char* name;
    std::string body;
    std::string text;
    std::uint64_t notes;
  } cases[] = {
      {"as pandoc writes them",
       "{\\pard Night.{\\super\\chftn}{\\*\\footnote\\chftn\\~\\plain\\pard {\\pard About the "
       "night.\\par}} Day.\\par}",
       "Night.[1] Day.\r\rПримечания\r\r[1] About the night.", 1},
      {"as LibreOffice writes them",
       "\\pard Night.{{\\super \\loch \\chftn{\\*\\footnote \\chftn\\pard\\plain {\\loch First.}}}}"
       " Day{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Second\\par and more.}\\par",
       "Night.[1] Day[2]\r\rПримечания\r\r[1] First.\r[2] Second\rand more.", 2},
      {"with the writer's own sign",
       "\\pard Night.{\\super *}{\\footnote {\\super *} The sign's note.}\\par",
       "Night.*\r\rПримечания\r\r* The sign's note.", 1},
      {"endnotes", "\\pard A{\\super\\chftn}{\\footnote\\ftnalt\\chftn End.}\\par",
       "A[1]\r\rПримечания\r\r[1] End.", 1},
      {"a note in a table's cell",
       "\\trowd\\pard\\intbl A{\\super\\chftn}{\\footnote\\chftn Cell note.}\\cell\\row",
       "A[1]\r\rПримечания\r\r[1] Cell note.", 1},
  };
  for (const auto& c : cases) {
    const Imported book = imported("{\\rtf1\\ansi " + c.body + "}");
    EXPECT_EQ(book.text, c.text) << c.name;
    EXPECT_EQ(book.rtf.notes, c.notes) << c.name;
  }
}

TEST(RtfImport, ADamagedDocumentIsRefusedOrReadToWhereItGoes) {
  // With the document's own group this opens 301 groups, past the limit of 256.
  const std::string deep = "{\\rtf1 " + std::string(300, '{') + "x";
  const struct {
    const char* name;
    std::string document;
    std::string failure;  // empty: read
    std::string text;
    bool cutShort;
  } cases[] = {
      {"no RTF at all", "Just text", "book.rtf is not an RTF document: it does not begin with", "",
       false},
      {"a brace but no \\rtf", "{\\pard text}", "is not an RTF document", "", false},
      {"empty", "", "is not an RTF document", "", false},
      {"groups nested past the limit", deep, "book.rtf nests groups more than 256 deep", "", false},
      {"cut off in its text", "{\\rtf1\\ansi{\\fonttbl{\\f0 T;}}\\pard First.\\par Sec", "",
       "First.\rSec", true},
      {"cut off in a picture", "{\\rtf1\\ansi Text.\\par{\\pict 0102", "", "Text.", true},
      {"cut off in a \\'hh", "{\\rtf1\\ansi\\ansicpg1251 Text \\'c", "", "Text", true},
      {"cut off in a control word", "{\\rtf1\\ansi Text\\pa", "", "Text", true},
      {"cut off in binary data", "{\\rtf1\\ansi Text {\\pict\\bin1000 ab", "", "Text", true},
      {"a \\bin past the end", "{\\rtf1\\ansi Text \\bin2147483647 ab}", "", "Text", true},
      {"cut off before its text", "{\\rtf1\\ansi{\\fonttbl{\\f0 T",
       "book.rtf ends before any text: the RTF document is cut short or damaged", "", false},
      {"no text", "{\\rtf1\\ansi{\\pict 0102}\\par}", "book.rtf is an RTF document without text",
       "", false},
      {"closed more than opened: what follows the document is not read",
       "{\\rtf1\\ansi Text.}} More}", "", "Text.", false},
      {"a bad \\'hh and a lone backslash", "{\\rtf1\\ansi A\\'zz B\\'4 C \\", "", "Azz B C", true},
      {"a control word too long and a parameter too large",
       "{\\rtf1\\ansi " + std::string(100, 'x') + "\\" + std::string(100, 'a') +
           "99999999999999999999 Word\\uc99999999999999 \\u99999999999 \\u-99999999999 end}",
       "", std::string(100, 'x') + "Word", false},
      {"corrupted bytes", "{\\rtf1\\ansi\\ansicpg1251 Te\x01\x02\xff\\'ff{\\}xt.}}", "", "Teяя}xt.",
       false},
  };
  for (const auto& c : cases) {
    if (!c.failure.empty()) {
      // A part of the message is enough, and the text and cutShort of such a case are not looked
      // at.
      EXPECT_NE(failure(c.document).find(c.failure), std::string::npos)
          << c.name << ": " << failure(c.document);
      continue;
    }
    const Imported book = imported(c.document);
    EXPECT_EQ(book.text, c.text) << c.name;
    EXPECT_EQ(book.rtf.cutShort, c.cutShort) << c.name;
  }
}

TEST(RtfImport, ReadsTheFixturesAsTheirToolsWroteThem) {
  // The same kind of content as written by different programs, so the expected phrases are nearly
  // alike. The pandoc files give no title or author, hence the empty strings.
  const struct {
    const char* file;
    std::string title;
    std::string author;
    std::vector<std::string> phrases;  // in this order
    std::uint64_t notes;
    std::size_t chapters;
  } cases[] = {
      {"ru-libreoffice.rtf",
       "Зимовка на мысе Тихом",
       "Иван Петров",
       {"Глава первая\r\r", "длилась всю долгую полярную ночь.[1] Елки и \"кавычки\" - тире.",
        "Второй абзац с курсивом и жирным.", "Имя Возраст\rАнна 30\rБорис 41",
        "* первый пункт\r* второй пункт", "Глава вторая\r\rКонец зимовки.",
        "Примечания\r\r[1] Это примечание о полярной ночи."},
       1,
       2},
      {"ru-pandoc.rtf",
       "",
       "",
       {"Глава первая\r\r", "полярную ночь.[1] Елки", "Имя Возраст\rАнна 30\rБорис 41",
        "Конец зимовки.", "Примечания\r\r[1] Это примечание о полярной ночи."},
       1,
       2},
      {"en-libreoffice.rtf",
       "The Lighthouse Keeper",
       "Jane Smith",
       {"Chapter One\r\rThe keeper climbed the stairs every evening.[1] The lamp was lit at dusk.",
        "A second paragraph, with emphasis and strong words.",
        "Chapter Two\r\rThe end of the winter.", "Примечания\r\r[1] A note about the stairs."},
       1,
       2},
      {"en-pandoc.rtf",
       "",
       "",
       {"Chapter One\r\r", "every evening.[1] The lamp", "Примечания\r\r[1] A note about"},
       1,
       2},
      {"ru-cp1252-fcharset204.rtf",
       "Сад",
       "Пётр Иванов",
       {"Глава 1\r\rВ саду цвели яблони, и старый сторож ходил по дорожкам.[1]",
        "Первая строка\rвторая строка.", "Примечания\r\r[1] Сторожа звали Фомой."},
       1,
       1},
  };
  for (const auto& c : cases) {
    const Imported book = imported(fixture(c.file));
    std::size_t at = 0;
    for (const std::string& phrase : c.phrases) {
      const std::size_t found = book.text.find(phrase, at);
      EXPECT_NE(found, std::string::npos) << c.file << ": " << phrase << "\n" << book.text;
      // The search goes on after the phrase just found, so phrases in the wrong order fail. A
      // missing phrase leaves the position alone, and the later ones are still checked.
      if (found != std::string::npos) at = found + phrase.size();
    }
    EXPECT_EQ(book.rtf.description.title, c.title) << c.file;
    // A fixture without an author gives an empty string here, so it can be compared like the
    // others.
    const std::string author =
        book.rtf.description.authors.empty() ? "" : book.rtf.description.authors[0].nickname;
    EXPECT_EQ(author, c.author) << c.file;
    EXPECT_EQ(book.rtf.notes, c.notes) << c.file;
    EXPECT_EQ(book.chapterStarts.size(), c.chapters) << c.file;
    EXPECT_FALSE(book.rtf.cutShort) << c.file;
    EXPECT_TRUE(book.unmapped.empty()) << c.file;
  }
}

// Every fixture cut at any of a few places, or with a run of its bytes overwritten, is read to
// where it goes or refused with a message, never more.
TEST(RtfImport, AFixtureCutShortOrOverwrittenIsReadToWhereItGoesOrRefused) {
  for (const char* file : {"ru-libreoffice.rtf", "ru-pandoc.rtf", "ru-cp1252-fcharset204.rtf"}) {
    const std::string whole = fixture(file);
    for (const std::size_t share : {10u, 50u, 90u}) {
      // A share of 10 keeps the first tenth of the bytes, which may end among the tables before
      // any text; 90 ends near the close of the document.
      const std::string cut = whole.substr(0, whole.size() * share / 100);
      std::string text;
      try {
        const Imported book = imported(cut);
        EXPECT_TRUE(book.rtf.cutShort) << file << " cut at " << share << "%";
        text = book.text;
      } catch (const tools::ImportError& error) {
        // Of the refusals, only the one for a document that ends before its text is right for a
        // cut file.
        EXPECT_NE(std::string(error.what()).find("ends before any text"), std::string::npos)
            << file << " cut at " << share << "%: " << error.what();
      }
      // The cut text may not be longer than the whole one, so nothing is made up at the break.
      // After a refusal it is empty and passes.
      EXPECT_LE(text.size(), imported(whole).text.size()) << file;
      std::string overwritten = whole;
      // Puts 64 equal bytes over whatever stood there, braces and control words included, while
      // the rest of the file keeps its place. Unlike a cut file, this one must be read without a
      // refusal.
      overwritten.replace(overwritten.size() * share / 100, 64, 64, '\xA5');
      EXPECT_NO_THROW(imported(overwritten)) << file << " overwritten at " << share << "%";
    }
  }
}

TEST(RtfImport, ABookFileIsReadWithItsNameForWhatItDoesNotSay) {
  test::TempFolder folder;
  // The document has no information group, so the title and author must come from the file's name,
  // split at the dash.
  const std::filesystem::path path = folder / "Пётр Иванов - Сад.rtf";
  test::writeBytes(path, test::bytesOf("{\\rtf1\\ansi Text.\\par}"));
  const tools::ImportedBook book = tools::importBook(path, {}, folder / "text", nullptr);
  EXPECT_EQ(book.format, tools::BookFormat::Rtf);
  EXPECT_EQ(book.how, "RTF");
  EXPECT_EQ(common::utf8FromCp1251(book.caption.title), "Сад");
  // The caption is device text, so "ё" has become "е", unlike in the description that the RTF
  // reader gives.
  EXPECT_EQ(common::utf8FromCp1251(book.caption.author), "Петр Иванов");
}

}  // namespace
}  // namespace vexo
