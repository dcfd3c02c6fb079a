// How paragraph starts are shown, the same for every format a book comes in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tests/support/epub_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/book_import.h"
#include "tools/device_text/block_walk.h"
#include "tools/device_text/device_text.h"

namespace vexo {
namespace {

// The device text of a book file, as UTF-8.
std::string imported(const std::filesystem::path& path, tools::ParagraphStyle style,
                     const test::TempFolder& folder) {
  tools::ReaderOptions options;
  options.paragraphs = style;
  // The import writes its result to a file named "text" in the same folder as the book. It is read
  // back and turned from code page 1251 into UTF-8, so that expected texts can be plain literals.
  tools::importBook(path, options, folder / "text", nullptr);
  const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
  return common::utf8FromCp1251(std::string(text.begin(), text.end()));
}

// A heading, two paragraphs, a paragraph of two lines, preformatted lines, a paragraph, a verse
// line and a paragraph after it, in HTML.
const std::string kHtmlBody =
    "<h1>Глава</h1><p>Один.</p><p>Два.</p><p>Строка,<br/>другая.</p><pre>код\nстрока</pre>"
    "<p>Три.</p><p class=\"v\">Строфа.</p><p>Четыре.</p>";

// Four full lines of about 60 characters and a short one.
const std::string kWrappedLine = "Слово за слово, строка за строкой идет рассказ о зиме\n";
// The last line is much shorter than the others, which is the only sign of a paragraph's end where
// no empty line follows.
const std::string kWrappedParagraph =
    kWrappedLine + kWrappedLine + kWrappedLine + kWrappedLine + "и конец.\n";
// The same as one paragraph of device text.
const std::string kJoinedParagraph =
    "Слово за слово, строка за строкой идет рассказ о зиме Слово за слово, строка за строкой "
    "идет рассказ о зиме Слово за слово, строка за строкой идет рассказ о зиме Слово за слово, "
    "строка за строкой идет рассказ о зиме и конец.";

// Writes a small book of the given format into the folder and returns its path. A format that
// matches none of the names below falls through to EPUB.
std::filesystem::path writeBook(const test::TempFolder& folder, const std::string& format) {
  if (format == "text") {
    // Hard-wrapped paragraphs, the second after an empty line, as a FAQ is written, the third
    // after a line that left room.
    const std::filesystem::path path = folder / "book.txt";
    test::writeBytes(
        path, test::bytesOf(kWrappedParagraph + "\n" + kWrappedParagraph + kWrappedParagraph));
    return path;
  }
  if (format == "verse") {
    const std::filesystem::path path = folder / "verse.txt";
    // The expected text keeps these line breaks and the empty line, and has no '%' or '#', so it
    // is the same in all three styles.
    test::writeBytes(path, test::bytesOf("Мороз и солнце;\nдень чудесный!\n\nЕще ты дремлешь\n"));
    return path;
  }
  if (format == "fb2") {
    const std::filesystem::path path = folder / "book.fb2";
    // The empty-line element shows as an empty line, and "Три." after it gets no mark of its own:
    // the expected text has "\r\r" there and no '%'.
    test::writeBytes(path, test::bytesOf("<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook>"
                                         "<body><section><title><p>Глава</p></title><p>Один.</p>"
                                         "<p>Два.</p><empty-line/><p>Три.</p></section></body>"
                                         "</FictionBook>"));
    return path;
  }
  if (format == "html") {
    const std::filesystem::path path = folder / "book.html";
    // The body is shared with the EPUB book, so one expected text serves both. The title "Т" is
    // not expected in the output.
    test::writeBytes(path, test::bytesOf("<html><head><meta charset=\"utf-8\"><title>Т</title>"
                                         "</head><body>" +
                                         kHtmlBody + "</body></html>"));
    return path;
  }
  const std::filesystem::path path = folder / "book.epub";
  test::writeEpub(path,
                  {{"META-INF/container.xml", test::epubContainerXml("content.opf")},
                   {"content.opf",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><package version=\"3.0\" "
                    "xmlns=\"http://www.idpf.org/2007/opf\" unique-identifier=\"id\"><metadata "
                    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Т</dc:title>"
                    "<dc:identifier id=\"id\">x</dc:identifier></metadata><manifest>"
                    "<item id=\"text\" href=\"text.xhtml\" media-type=\"application/xhtml+xml\"/>"
                    "</manifest><spine><itemref idref=\"text\"/></spine></package>"},
                   {"text.xhtml", test::epub3Document("Т", kHtmlBody)}});
  return path;
}

TEST(ParagraphStyle, ParagraphStartsShowAsAskedInEveryFormatAndVerseKeepsItsLines) {
  using tools::ParagraphStyle;
  // The first paragraph after the heading has no mark, nor has "другая.", which follows a line
  // break inside a paragraph. "Три." has one again after the preformatted lines.
  const std::string markup =
      "Глава\r\rОдин.\r%Два.\r%Строка,\rдругая.\r#код\rстрока\r%Три.\r#Строфа.\r%Четыре.";
  const struct {
    const char* format;
    // '%' stands where a paragraph begins on the next line, '#' where kept lines follow one:
    // they are not indented, but an empty line sets them apart.
    std::string text;
  } books[] = {
      {"text", kJoinedParagraph + "\r%" + kJoinedParagraph + "\r%" + kJoinedParagraph},
      {"verse", "Мороз и солнце;\rдень чудесный!\r\rЕще ты дремлешь"},
      {"fb2", "Глава\r\rОдин.\r%Два.\r\rТри."},
      {"html", markup},
      {"epub", markup},
  };
  // What each mark turns into. "Один.\r%Два." becomes "Один.\r   Два." with Indent,
  // "Один.\r\rДва." with Blank and "Один.\rДва." with None. Before kept lines only Blank adds
  // anything.
  const struct {
    ParagraphStyle style;
    std::string start;
    std::string beforeKeptLines;
  } styles[] = {
      {ParagraphStyle::Indent, "   ", ""},
      {ParagraphStyle::Blank, "\r", "\r"},
      {ParagraphStyle::None, "", ""},
  };
  for (const auto& book : books) {
    for (const auto& style : styles) {
      // Book and output have fixed names, so each pair of book and style gets a folder of its own.
      test::TempFolder folder;
      std::string expected;
      // Going byte by byte is enough: in UTF-8 the bytes of a Cyrillic letter are all above ASCII
      // and cannot be taken for '%' or '#'.
      for (const char c : book.text) {
        if (c == '%') {
          expected += style.start;
        } else if (c == '#') {
          expected += style.beforeKeptLines;
        } else {
          expected += c;
        }
      }
      // The size of the start tells the styles apart in a failure: 3 is Indent, 1 is Blank and 0
      // is None.
      EXPECT_EQ(imported(writeBook(folder, book.format), style.style, folder), expected)
          << book.format << ", paragraphs " << style.start.size();
    }
  }
}

// Drives the writer directly, without a book file. Two verse blocks in a row must be parted by a
// single '\r', even in the styles that mark paragraph starts.
TEST(ParagraphStyle, VerseLinesAreNeitherIndentedNorSetApart) {
  for (const tools::ParagraphStyle style :
       {tools::ParagraphStyle::Indent, tools::ParagraphStyle::Blank}) {
    std::string out;
    // The writer hands its bytes to this function, which holds a reference to the string; the
    // string is declared first and so outlives the writer.
    tools::DeviceTextWriter writer(
        [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
        style);
    tools::BlockWalk walk(writer);
    for (const char32_t* line : {U"Мороз и солнце;", U"день чудесный!"}) {
      walk.open(tools::Block::Verse);
      walk.text(line);
      walk.close();
    }
    // The output is compared only after finish(), when the writer knows that nothing more comes.
    writer.finish();
    EXPECT_EQ(common::utf8FromCp1251(out), "Мороз и солнце;\rдень чудесный!");
  }
}

TEST(ParagraphStyle, NamesAreTheOptionsValues) {
  EXPECT_EQ(tools::paragraphStyleNamed("indent"), tools::ParagraphStyle::Indent);
  EXPECT_EQ(tools::paragraphStyleNamed("blank"), tools::ParagraphStyle::Blank);
  EXPECT_EQ(tools::paragraphStyleNamed("none"), tools::ParagraphStyle::None);
  // A longer word that begins with a known name is not accepted.
  EXPECT_EQ(tools::paragraphStyleNamed("indented"), std::nullopt);
}

}  // namespace
}  // namespace vexo
