// Files people take for books that add does not read: each refusal names the file, says what it
// is, readably, and what to do next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/book_import.h"
#include "tools/files/file_kind.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

const std::filesystem::path kRefused =
    std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/refused";

// The message of the ImportError the import raised, or what it made instead.
std::string refusalOf(const std::filesystem::path& book) {
  test::TempFolder folder;
  try {
    const tools::ImportedBook imported = tools::importBook(book, {}, folder / "text", nullptr);
    return "added as " + imported.how + ", " + std::to_string(imported.textSize) + " bytes";
  } catch (const tools::ImportError& error) {
    return error.what();
  }
}

TEST(BookRefusals, NameWhatTheFileIsAndWhatToDo) {
  const struct {
    const char* file;
    const char* what;
    const char* nextStep;
  } cases[] = {
      {"scan.djvu", "is a DjVu document: it holds images of pages, not text",
       "make a text of it with OCR first"},
      {"notes.doc", "is a Word 97 document (Composite Document File V2 Document)",
       "save it as DOCX or RTF first"},
      {"help.chm", "is a compiled HTML help file (MS Windows HtmlHelp Data)",
       "convert it to EPUB first"},
      {"books.rar", "is an archive add does not open (RAR archive data)",
       "unpack it first and add the book inside"},
      {"books.7z", "is an archive add does not open (7-zip archive data)", "unpack it first"},
      {"locked.txt.gpg", "is encrypted (GPG symmetrically encrypted data", "decrypt it first"},
      {"cover.png", "is an image, not text (PNG image data)", "add the book's text"},
      {"reading.wav", "is a recording, not text (RIFF (little-endian) data)",
       "add the book's text instead"},
      // A kind without advice of its own gets the list of what add takes, made from its table.
      {"notes.sqlite", "is not a text: it holds SQLite 3.x database",
       "add takes an FB2 book (.fb2), a text (.txt, .text), an EPUB book (.epub), an HTML "
       "document (.html, .htm, .xhtml), an RTF document (.rtf), a DOCX document (.docx), an ODT "
       "document (.odt), a Mobipocket book (.mobi, .azw, .azw3, .azw4, .prc, .pdb) and a PDF "
       "document "
       "(.pdf), and any of them in a zip archive (.zip) or a gzip, bzip2 or xz file (.gz, .bz2, "
       ".xz)"},
      {"empty.txt", "is empty: it holds no text to show", "check that it is the book you meant"},
      {"pictures.html", "holds no text to show, only images or markup",
       "check that it is the book you meant"},
      {"album.epub", "holds no text to show, only images or markup",
       "check that it is the book you meant"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = kRefused / c.file;
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string message = refusalOf(file);
    EXPECT_EQ(message.rfind(file.string() + " " + c.what, 0), 0u) << message;
    EXPECT_NE(message.find(c.nextStep), std::string::npos) << message;
  }
}

// What libmagic quotes of a file comes as it is, not as octal escapes.
TEST(BookRefusals, WhatAFileHoldsIsToldInReadableUtf8) {
  const std::optional<tools::FileKind> kind = tools::fileKindOf(kRefused / "titled.mobi");
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->description, "Mobipocket E-book \"Сад за домом\"");
  // Bytes that are no UTF-8, as a title in a code page gives, are shown as U+FFFD each.
  std::vector<std::uint8_t> bytes = test::readBytes(kRefused / "titled.mobi");
  const std::string utf8Title = "Сад за домом";
  const std::vector<std::uint8_t> title(utf8Title.begin(), utf8Title.end());
  int titles = 0;
  for (auto at = std::search(bytes.begin(), bytes.end(), title.begin(), title.end());
       at != bytes.end(); at = std::search(at, bytes.end(), title.begin(), title.end())) {
    at[0] = 0xFF;
    at[1] = 0x01;
    ++titles;
  }
  ASSERT_GT(titles, 0);
  test::TempFolder folder;
  test::writeBytes(folder / "book.mobi", bytes);
  const std::optional<tools::FileKind> damaged = tools::fileKindOf(folder / "book.mobi");
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->description, "Mobipocket E-book \"\uFFFD\uFFFDад за домом\"");
}

}  // namespace
}  // namespace vexo
