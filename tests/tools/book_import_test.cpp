#include "tools/book_import.h"

#include <gtest/gtest.h>

#include <string>

#include "common/cp1251.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/epub_writer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"

namespace vexo {
namespace {

TEST(BookImport, TheFormatIsToldByTheNameElseByTheFirstBytes) {
  test::TempFolder folder;
  test::writeEpub(folder / "epub", {{"META-INF/container.xml", "<container/>"}});
  test::writeEpub(folder / "book.epub", {});
  test::writeEpub(folder / "renamed.zip", {});
  const std::filesystem::path zip = folder / "zip";
  {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const std::string kBook = "<FictionBook/>";
    zip_file_add(archive, "book.fb2", zip_source_buffer(archive, kBook.data(), kBook.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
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
      // Compressed data is told by its first bytes alone, whatever the name says.
      {"book.fb2", "\x1F\x8B\x08", tools::BookFormat::Compressed},
      {"book", "BZh91AY&SY", tools::BookFormat::Compressed},
      {"book.html", "\3757zXZ", tools::BookFormat::Compressed},
      {"notes.gz", "Not compressed at all.", tools::BookFormat::PlainText},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = folder / c.name;
    if (!std::filesystem::exists(path)) test::writeBytes(path, test::bytesOf(c.contents));
    EXPECT_EQ(tools::bookFormatOf(path), c.format) << c.name;
  }
}

// FB2 and HTML as they are met: a declaration that the bytes plainly contradict (a book
// converted without its declaration being changed), or none on a book in a code page.
TEST(BookImport, ADeclarationTheBytesContradictGivesWayToThem) {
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
    return "<html><head><meta charset=\"" + charset + "\">" + html.substr(12);
  };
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
    EXPECT_EQ(book.how.substr(0, book.how.find(" (a guess over")), c.how) << c.name;
    EXPECT_EQ(common::utf8FromCp1251(book.caption.title), "Сад") << c.name;
    const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
    EXPECT_NE(common::utf8FromCp1251(std::string(text.begin(), text.end()))
                  .find("Это первый абзац книги о саде, где цвели яблони."),
              std::string::npos)
        << c.name;
  }
}

}  // namespace
}  // namespace vexo
