// `vexobook add` on EPUB books, HTML files and Mobipocket books, as a user runs it.
#include <gtest/gtest.h>

#include "tests/support/command_run.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/epub_writer.h"
#include "tests/support/text_encodings.h"

namespace vexo::test {
namespace {

// A small EPUB 3 book with a footnote and an endnote.
std::vector<EpubEntry> smallEpub3() {
  // The spine lists the text and then the notes, while the navigation document stands only in the
  // manifest, so its heading must not turn up in the extracted text. One note lies in the same
  // document as its reference and the other in a separate document, which covers both kinds of
  // link. The group-position refines the collection with id c, which gives the "Север #3" expected
  // below.
  return {
      {"META-INF/container.xml", epubContainerXml("OEBPS/content.opf")},
      {"OEBPS/content.opf", R"(<?xml version="1.0" encoding="utf-8"?>
<package version="3.0" unique-identifier="id" xmlns="http://www.idpf.org/2007/opf">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="id">urn:uuid:1</dc:identifier>
    <dc:title>Льды и люди</dc:title>
    <dc:creator>Илья Ветров</dc:creator>
    <meta property="belongs-to-collection" id="c">Север</meta>
    <meta refines="#c" property="group-position">3</meta>
  </metadata>
  <manifest>
    <item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="notes" href="notes.xhtml" media-type="application/xhtml+xml"/>
    <item id="text" href="text.xhtml" media-type="application/xhtml+xml"/>
  </manifest>
  <spine><itemref idref="text"/><itemref idref="notes"/></spine>
</package>
)"},
      {"OEBPS/nav.xhtml",
       epub3Document(
           "Содержание",
           R"(<nav epub:type="toc"><ol><li><a href="text.xhtml">Текст</a></li></ol></nav>)")},
      {"OEBPS/text.xhtml", epub3Document("Текст", R"(<h1>Льдина</h1>
<p>Лёд<a epub:type="noteref" href="#f1">1</a> тронулся<a epub:type="noteref" href="notes.xhtml#e1">2</a>.</p>
<aside epub:type="footnote" id="f1"><p>Сноска.</p></aside>)")},
      {"OEBPS/notes.xhtml", epub3Document("Примечания", R"(<h1>Примечания</h1>
<aside epub:type="endnote" id="e1"><p>Концевая.</p></aside>)")},
  };
}

// Keeps the books and the library in one temporary folder and hands another to each run of the
// command, so the two do not mix. The library exists but is empty when a test starts.
class BookFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(library); }
  CommandRun vexobook(const std::string& arguments) const {
    return runVexobook(arguments, scratch.path());
  }

  TempFolder scratch;
  // Declared before library, whose initialiser uses it.
  TempFolder home;
  std::filesystem::path library = home / "library";
};

TEST_F(BookFormatsTest, AddReadsEpubAndHtmlAndSaysHowManyNotesItKept) {
  writeEpub(home / "lyody.epub", smallEpub3());
  // The page has no title element, so the author and title expected below can only come from the
  // file name, split at " - ". The bytes are really in code page 1251, in agreement with the
  // declared charset.
  writeBytes(home / "Анна Снегирёва - Зимовка.html",
             bytesOf(cp1251("<html><head><meta http-equiv=\"Content-Type\" "
                            "content=\"text/html; charset=windows-1251\"></head><body>"
                            "<p>Зимовка&nbsp;&mdash; это долго.</p></body></html>")));
  const CommandRun added =
      vexobook("add --paragraphs none " + quoted(library) + " " + quoted(home / "lyody.epub") +
               " " + quoted(home / "Анна Снегирёва - Зимовка.html"));
  ASSERT_EQ(added.status, 0) << added.errors;
  // The size counts one byte for each character, not UTF-8. The text expected below has 8
  // characters up to the end of the first blank line, 21 for the sentence and its blank line, 12
  // for the second heading, 12 for the first note with its line break and 13 for the last: 66,
  // without the final line break.
  EXPECT_NE(added.errors.find("lyody.epub: EPUB 3, 66 bytes of text, 2 notes kept"),
            std::string::npos)
      << added.errors;
  // The line break closes the expected message, so this also checks that no count of notes follows
  // for a book that has none.
  EXPECT_NE(added.errors.find("Зимовка.html: HTML in code page 1251, as declared, 20 bytes of "
                              "text\n"),
            std::string::npos)
      << added.errors;
  EXPECT_NE(added.out.find("as book 1: Льды и люди / Илья Ветров / Север #3;"), std::string::npos)
      << added.out;
  EXPECT_NE(added.out.find("as book 2: Зимовка / Анна Снегирева;"), std::string::npos) << added.out;

  const CommandRun epub = vexobook("extract " + quoted(library) + " --number 1 --utf8");
  // The footnote leaves its place in the first document and is put with the endnote at the end,
  // numbered to match the references. The letter ё comes out as е.
  EXPECT_EQ(epub.out,
            "Льдина\n\nЛед[1] тронулся[2].\n\nПримечания\n\n[1] Сноска.\n[2] Концевая.\n");
  const CommandRun html = vexobook("extract " + quoted(library) + " --number 2 --utf8");
  // The no-break space becomes a plain space and the dash a hyphen, which makes the 20 characters
  // reported above.
  EXPECT_EQ(html.out, "Зимовка - это долго.\n");
}

TEST_F(BookFormatsTest, AnEncryptedEpubIsRefusedAndNothingIsAdded) {
  std::vector<EpubEntry> entries = smallEpub3();
  // Only the declaration is added; the text itself stays readable. The refusal must therefore come
  // from this entry, not from a failure to parse the text.
  entries.push_back({"META-INF/encryption.xml",
                     "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                     "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                     "<enc:CipherData><enc:CipherReference URI=\"OEBPS/text.xhtml\"/>"
                     "</enc:CipherData></enc:EncryptedData></encryption>"});
  writeEpub(home / "locked.epub", entries);
  const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(home / "locked.epub"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("locked.epub is encrypted"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("nothing was added"), std::string::npos) << run.errors;
  // The folder was empty before the run, so even a leftover temporary file would fail this.
  EXPECT_TRUE(std::filesystem::is_empty(library));
}

TEST_F(BookFormatsTest, AFolderOfMobipocketBooksIsAddedWithReadableTitles) {
  const std::filesystem::path fixtures =
      std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/mobi";
  const std::filesystem::path books = home / "kindle";
  std::filesystem::create_directory(books);
  // The files are copied so that the folder holds just these two. They are listed here in the
  // opposite order to the book numbers expected below, where winter.mobi comes first, as it does
  // by name.
  for (const char* book : {"zimovka.azw3", "winter.mobi"})
    std::filesystem::copy_file(fixtures / book, books / book);
  const CommandRun added = vexobook("add " + quoted(library) + " " + quoted(books));
  ASSERT_EQ(added.status, 0) << added.errors;
  EXPECT_NE(added.errors.find("winter.mobi: MOBI, "), std::string::npos) << added.errors;
  EXPECT_NE(added.errors.find("zimovka.azw3: KF8 (AZW3), "), std::string::npos) << added.errors;
  EXPECT_NE(added.out.find("as book 1: A Winter at Cape / Quiet / "), std::string::npos)
      << added.out;
  EXPECT_NE(added.out.find("as book 2: Зимовка на мысе / Тихом / "), std::string::npos)
      << added.out;
  // Number 2 is the KF8 book. Its text is searched for one heading only, so this shows that the
  // text was decoded, not that it is complete.
  const CommandRun text = vexobook("extract " + quoted(library) + " --number 2 --utf8");
  EXPECT_NE(text.out.find("Глава первая"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace vexo::test
