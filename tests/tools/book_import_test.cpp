/*
 * Runs small book files through format detection and import, and checks how names, first bytes,
 * declared encodings and foreign markup are treated. Each test is a table of cases: a case's file
 * is put into a temporary folder, handed to bookFormatOf or importBook, and the outcome compared
 * with the row. Titles and stored texts come back in code page 1251 and are converted to UTF-8
 * before they are compared with the literals.
 */
#include "tools/book_import.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp1251.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/epub_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

TEST(BookImport, TheFormatIsToldByTheNameElseByTheFirstBytes) {
  test::TempFolder folder;
  test::writeEpub(folder / "epub", {{"META-INF/container.xml", "<container/>"}});
  test::writeEpub(folder / "book.epub", {});
  // A .zip name on a file that must still be told as Epub; the archive named zip, built below,
  // holds an FB2 book and must be told as ZipArchive.
  test::writeEpub(folder / "renamed.zip", {});
  test::writeEpub(folder / "epub.txt", {});
  const std::filesystem::path zip = folder / "zip";
  {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // libzip reads the buffer only when zip_close writes the archive, and the last argument 0
    // leaves its ownership here, so the string must live until then.
    static const std::string kBook = "<FictionBook/>";
    zip_file_add(archive, "book.fb2", zip_source_buffer(archive, kBook.data(), kBook.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  // Empty contents on a file not made above leave only the name to decide, as for a.FB2; a name
  // without an extension leaves the bytes, as for fb2. Where both speak, the rows fix which wins:
  // rtf.html holding RTF is Rtf. The octal escape \375 ends after three digits, so the 7 behind it
  // stays a character of its own.
  const struct {
    std::string name;
    std::string contents;  // written unless the file is there
    tools::BookFormat format;
  } cases[] = {
      {"a.txt", "Текст", tools::BookFormat::PlainText},
      {"a.FB2", "", tools::BookFormat::Fb2},
      {"a.fb2.zip", "", tools::BookFormat::ZipArchive},
      {"a.Epub", "", tools::BookFormat::Epub},
      {"a.html", "", tools::BookFormat::Html},
      {"a.HTM", "", tools::BookFormat::Html},
      {"a.xhtml", "", tools::BookFormat::Html},
      {"epub", "", tools::BookFormat::Epub},
      {"renamed.zip", "", tools::BookFormat::Epub},
      {"zip", "", tools::BookFormat::ZipArchive},
      {"fb2", "<?xml version=\"1.0\"?>\n<FictionBook>", tools::BookFormat::Fb2},
      {"html", "\n<!DOCTYPE html>\n<html><body>", tools::BookFormat::Html},
      {"xhtml", "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">",
       tools::BookFormat::Html},
      {"bom-html", "\xEF\xBB\xBF<HTML><BODY>", tools::BookFormat::Html},
      {"mentions-html", "A text about <html> tags", tools::BookFormat::PlainText},
      // A text's name says nothing of what the file holds.
      {"book.txt", "<?xml version=\"1.0\"?>\n<FictionBook>", tools::BookFormat::Fb2},
      {"page.TEXT", "<!DOCTYPE html>\n<html><body>", tools::BookFormat::Html},
      {"epub.txt", "", tools::BookFormat::Epub},
      {"a.RTF", "", tools::BookFormat::Rtf},
      {"rtf", "{\\rtf1\\ansi Text}", tools::BookFormat::Rtf},
      {"letter.txt", "{\\rtf1\\ansi Text}", tools::BookFormat::Rtf},
      {"rtf.html", "\xEF\xBB\xBF\r\n{\\rtf1 Text}", tools::BookFormat::Rtf},
      {"mentions-rtf.txt", "A text about {\\rtf1 files", tools::BookFormat::PlainText},
      // Compressed data is told by its first bytes alone, whatever the name says.
      {"book.fb2", "\x1F\x8B\x08", tools::BookFormat::Compressed},
      {"book", "BZh91AY&SY", tools::BookFormat::Compressed},
      {"book.html", "\3757zXZ", tools::BookFormat::Compressed},
      {"notes.gz", "Not compressed at all.", tools::BookFormat::PlainText},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = folder / c.name;
    // The files made above have empty contents in the table; writing those would replace the
    // archives with empty files.
    if (!std::filesystem::exists(path)) test::writeBytes(path, test::bytesOf(c.contents));
    EXPECT_EQ(tools::bookFormatOf(path), c.format) << c.name;
  }
}

// FB2 and HTML as they are met: a declaration that the bytes plainly contradict (a book
// converted without its declaration being changed), or none on a book in a code page.
TEST(BookImport, ADeclarationTheBytesContradictGivesWayToThem) {
  // Its first sentence also stands in the HTML below, so one search at the end of the loop serves
  // every case.
  const std::string paragraph =
      "<p>Это первый абзац книги о саде, где цвели яблони. Старый сторож ходил по дорожкам и "
      "смотрел, как падают белые лепестки.</p>";
  const std::string body = "<body><section>" + paragraph + "</section></body>";
  const std::string fb2 =
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
      "<book-title>Сад</book-title></title-info></description>" +
      body + "</FictionBook>";
  const std::string html =
      "<html><head><title>Сад</title></head><body><p>Это первый абзац "
      "книги о саде, где цвели яблони.</p></body></html>";
  const auto withMeta = [&html](const std::string& charset) {
    // The 12 characters cut off are the opening html and head tags, 6 each, which are written anew
    // here with the meta element after them; the rest goes on from the title.
    return "<html><head><meta charset=\"" + charset + "\">" + html.substr(12);
  };
  // A row's description is plain FB2 when declaration and bytes agree, otherwise it names the
  // encoding used and then the declared one. test::cp1251 recodes the whole file, but a
  // declaration is ASCII and keeps its words: b.fb2 still says utf-8 over code page 1251 bytes.
  const struct {
    const char* name;
    std::string file;
    std::string bytes;
    std::string how;  // but for the guess note: short code page 1251 is close to Mac Cyrillic
  } cases[] = {
      {"FB2 in UTF-8 declared as windows-1251", "a.fb2",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + fb2,
       "FB2 in UTF-8, though it declares windows-1251"},
      {"FB2 in code page 1251 declared as UTF-8", "b.fb2",
       test::cp1251("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + fb2),
       "FB2 in code page 1251, though it declares utf-8"},
      {"FB2 in code page 1251 without a declaration", "c.fb2",
       test::cp1251("<?xml version=\"1.0\"?>\n" + fb2),
       "FB2 in code page 1251, though it declares nothing, which is UTF-8"},
      {"FB2 as it declares", "d.fb2",
       test::cp1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + fb2), "FB2"},
      {"HTML in UTF-8 declared as windows-1251", "e.html", withMeta("windows-1251"),
       "HTML in UTF-8, detected: it declares windows-1251"},
      {"HTML in code page 1251 declared as UTF-8", "f.html", test::cp1251(withMeta("utf-8")),
       "HTML in code page 1251, detected: it declares utf-8"},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::writeBytes(folder / c.file, test::bytesOf(c.bytes));
    const tools::ImportedBook book =
        tools::importBook(folder / c.file, {}, folder / "text", nullptr);
    // Without a guess note find gives npos, and substr(0, npos) keeps the whole description.
    EXPECT_EQ(book.how.substr(0, book.how.find(" (a guess over")), c.how) << c.name;
    EXPECT_EQ(common::utf8FromCp1251(book.caption.title), "Сад") << c.name;
    const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
    // A search rather than an equality, because the FB2 paragraph goes on with a second sentence.
    // Bytes read in the wrong encoding would give other letters here.
    EXPECT_NE(common::utf8FromCp1251(std::string(text.begin(), text.end()))
                  .find("Это первый абзац книги о саде, где цвели яблони."),
              std::string::npos)
        << c.name;
  }
}

// Stored as a text, the markup of a format the tool does not read would fill the pages.
TEST(BookImport, ATextThatIsPlainlyMarkupOfAnotherFormatIsRefusedSayingWhatItIs) {
  // The rows with an empty refusal resemble the refused ones: documentclass in mid-sentence
  // instead of at the start of a line, a percent sign with no LaTeX command after it, a php
  // opening in place of an XML declaration, dots without a troff request such as .TH. The other
  // refusals may be mere fragments of the message.
  const struct {
    const char* name;
    std::string contents;
    std::string refusal;  // empty: read as a text
  } cases[] = {
      {"LaTeX", "% A novel\n\n\\documentclass[12pt]{book}\n\\begin{document}\nText.",
       "book.txt is a LaTeX source, not a text to read; convert it to EPUB first (pandoc"},
      {"old LaTeX", "\\documentstyle{article}\nText.", "is a LaTeX source"},
      {"XML of another root",
       "<?xml version=\"1.0\"?>\n<!-- A book -->\n<book xmlns=\"http://docbook.org/ns/docbook\">",
       "book.txt is an XML document of <book> elements, not a text to read; the XML the book tool "
       "reads is FB2 and XHTML"},
      {"a DOCTYPE of another root", "<!DOCTYPE TEI.2 SYSTEM \"tei.dtd\">\n<TEI.2>",
       "is an XML document of <TEI.2> elements"},
      {"XML whose root the start does not reach", "<?xml version=\"1.0\"?>\n<!-- long",
       "is an XML document, not a text"},
      {"PostScript", "%!PS-Adobe-3.0\n%%Title: Book\n", "PostScript document"},
      {"a manual page's source", ".TH LS 1\n.SH NAME\nls \\- list", "is the troff source"},
      {"a manual page's comment", ".\\\" Copyright\n.TH LS 1", "is the troff source"},
      {"a text about LaTeX", "Как набрать книгу: начните с \\documentclass{book}.", ""},
      {"a text beginning with a percentage", "% of readers: 40.\nТекст книги.", ""},
      {"a text of markup examples", "<p> is a paragraph, <b> is bold.", ""},
      {"a PHP source is no XML", "<?php echo 'Текст'; ?>", ""},
      {"a text beginning with a dot", ".. и тогда он ушёл.", ""},
      {"a text beginning with an ellipsis", "...и тогда он ушёл.", ""},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    test::writeBytes(folder / "book.txt", test::bytesOf(c.contents));
    // Stays empty when the import succeeds. Only an ImportError counts as a refusal; another
    // exception leaves the test body and fails the test.
    std::string refusal;
    try {
      tools::importBook(folder / "book.txt", {}, folder / "text", nullptr);
    } catch (const tools::ImportError& error) {
      refusal = error.what();
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "") << c.name;
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.name << ": " << refusal;
      // rfind from position 0 can match only at index 0, so the message must begin with the full
      // path, not just the file name.
      EXPECT_EQ(refusal.rfind((folder / "book.txt").string(), 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace vexo
