/*
 * Builds whole EPUB books in memory as lists of archive entries, packs them into a temporary
 * folder, imports them with tools::importEpub and compares the text, the note count and the
 * description with what the book should give. The imported bytes are turned from CP1251 back to
 * UTF-8 first, so that expectations can be written as ordinary source strings. Refused and altered
 * books are mostly made from the EPUB 3 book, by replacing a piece of text in one entry or by
 * changing the bytes of the packed archive. Its wording, the order of its entries and even its
 * indentation therefore matter to several tests at once.
 */
#include "tools/readers/epub/epub_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/little_endian.h"
#include "tests/support/epub_writer.h"
#include "tests/support/temp_folder.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

// An EPUB 2 book as calibre writes one converted from FB2: the package at the top, the text
// split into index_split_*.html files listed in the manifest in another order than the spine's,
// a cover page drawing the cover image in SVG, a style sheet, an NCX table of contents, and the
// notes in a document of their own that the text links into.
std::vector<test::EpubEntry> calibreEpub2() {
  // Shared by the three index_split files. Its title element repeats the book's title, which
  // kCalibreText does not contain, so text taken from a document's head would show up as a
  // difference at the start of each chapter.
  const std::string head =
      "<?xml version='1.0' encoding='utf-8'?>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n  <head>\n"
      "    <title>Зимовка на мысе Тихом</title>\n"
      "    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n"
      "  <link href=\"stylesheet.css\" rel=\"stylesheet\" type=\"text/css\"/>\n"
      "<link href=\"page_styles.css\" rel=\"stylesheet\" type=\"text/css\"/>\n"
      "</head>\n  <body class=\"calibre\">\n";
  const std::string tail = "</body></html>\n";
  // The manifest gives id1, id2 and id3 to files 002, 001 and 000, while the spine lists id3, id2,
  // id1 after the title page. Reading by the manifest would put the notes first; reading by the
  // spine gives 000, 001, 002. The picture in the first chapter points to images/00001.jpg, which
  // is neither in the manifest nor among the entries, so the import has to succeed without it.
  return {
      {"META-INF/container.xml", test::epubContainerXml("content.opf")},
      {"content.opf", R"(<?xml version='1.0' encoding='utf-8'?>
<package xmlns="http://www.idpf.org/2007/opf" unique-identifier="uuid_id" version="2.0">
  <metadata xmlns:calibre="http://calibre.kovidgoyal.net/2009/metadata" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:opf="http://www.idpf.org/2007/opf" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
    <dc:title>Зимовка на мысе Тихом</dc:title>
    <dc:creator opf:file-as="Снегирёва, Анна Петровна" opf:role="aut">Анна Петровна Снегирёва</dc:creator>
    <dc:contributor opf:file-as="calibre" opf:role="bkp">calibre (5.12.0) [https://calibre-ebook.com]</dc:contributor>
    <dc:date>2019-05-12T00:00:00+00:00</dc:date>
    <dc:identifier id="uuid_id" opf:scheme="uuid">6b3c1f0e-1d2a-4c55-9a50-2f1e8b7c9d10</dc:identifier>
    <dc:language>ru</dc:language>
    <meta name="calibre:series" content="Северные истории"/>
    <meta name="calibre:series_index" content="2.0"/>
    <meta name="calibre:timestamp" content="2021-03-01T10:00:00+00:00"/>
    <meta name="cover" content="cover"/>
  </metadata>
  <manifest>
    <item href="cover.jpeg" id="cover" media-type="image/jpeg"/>
    <item href="index_split_002.html" id="id1" media-type="application/xhtml+xml"/>
    <item href="index_split_001.html" id="id2" media-type="application/xhtml+xml"/>
    <item href="index_split_000.html" id="id3" media-type="application/xhtml+xml"/>
    <item href="page_styles.css" id="page_css" media-type="text/css"/>
    <item href="stylesheet.css" id="css" media-type="text/css"/>
    <item href="titlepage.xhtml" id="titlepage" media-type="application/xhtml+xml"/>
    <item href="toc.ncx" id="ncx" media-type="application/x-dtbncx+xml"/>
  </manifest>
  <spine toc="ncx">
    <itemref idref="titlepage"/>
    <itemref idref="id3"/>
    <itemref idref="id2"/>
    <itemref idref="id1"/>
  </spine>
  <guide>
    <reference href="titlepage.xhtml" title="Cover" type="cover"/>
  </guide>
</package>
)"},
      {"toc.ncx", R"(<?xml version='1.0' encoding='utf-8'?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1" xml:lang="ru">
  <head><meta content="6b3c1f0e-1d2a-4c55-9a50-2f1e8b7c9d10" name="dtb:uid"/><meta content="2" name="dtb:depth"/></head>
  <docTitle><text>Зимовка на мысе Тихом</text></docTitle>
  <navMap>
    <navPoint id="num_1" playOrder="1"><navLabel><text>Глава первая</text></navLabel><content src="index_split_000.html#calibre_toc_1"/></navPoint>
    <navPoint id="num_2" playOrder="2"><navLabel><text>Глава вторая</text></navLabel><content src="index_split_001.html#calibre_toc_2"/></navPoint>
  </navMap>
</ncx>
)"},
      {"titlepage.xhtml", R"(<?xml version='1.0' encoding='utf-8'?>
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="ru">
    <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <meta name="calibre:cover" content="true"/>
        <title>Cover</title>
        <style type="text/css" title="override_css">
            @page {padding: 0pt; margin:0pt}
            body { text-align: center; padding:0pt; margin: 0pt; }
        </style>
    </head>
    <body>
        <div>
            <svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" version="1.1" width="100%" height="100%" viewBox="0 0 600 800" preserveAspectRatio="none">
                <image width="600" height="800" xlink:href="cover.jpeg"/>
            </svg>
        </div>
    </body>
</html>
)"},
      {"index_split_000.html", head + R"(<h2 class="calibre1" id="calibre_toc_1">Глава первая</h2>
<p class="calibre2">Пароход «Ветлуга» стоял у мыса.<a id="r1" href="index_split_002.html#n1"><sup class="calibre3">1</sup></a> Вера сошла на берег…</p>
<p class="calibre2">Ветер с моря<sup><a href="index_split_002.html#n2" id="r2">[2]</a></sup>.</p>
<div class="calibre4"><img src="images/00001.jpg" alt="Карта" class="calibre5"/></div>
)" + tail},
      {"index_split_001.html", head + R"(<h2 class="calibre1" id="calibre_toc_2">Глава вторая</h2>
<div class="poem"><p class="stanza">Ветер с моря,<br class="calibre6"/>лёд у скал.</p><p class="stanza">Кто-то ждал.</p></div>
<p class="calibre2">См. главу <a href="index_split_000.html#calibre_toc_1">1</a>.</p>
)" + tail},
      {"index_split_002.html", head + R"(<h2 class="calibre1">Примечания</h2>
<p class="calibre2"><a id="n1" href="index_split_000.html#r1">1</a> Мыс Тихий — на северном берегу.</p>
<div class="calibre7" id="n2"><p class="calibre2">Ветер там дует всегда.</p><p class="calibre2">Даже летом.</p></div>
)" + tail},
      {"stylesheet.css",
       ".calibre { display: block; font-size: 1em }\n.calibre3 { vertical-align: super }\n"},
      {"page_styles.css", "@page { margin-bottom: 5pt; margin-top: 5pt }\n"},
      {"cover.jpeg",
       std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(300, '\x7F')},
  };
}

// A single CR ends a line and a double one leaves a blank line around headings, stanzas and the
// poem. Quotes, ellipsis and dash become plain characters and ё becomes е. A reference marked 1
// and one already marked [2] both come out with one pair of brackets, while the link to a chapter
// heading stays a bare 1 because it leads to no note. The second note keeps its two paragraphs on
// separate lines, and neither picture leaves any text, not even its alt text.
const std::string kCalibreText =
    "Глава первая\r\r"
    "Пароход \"Ветлуга\" стоял у мыса.[1] Вера сошла на берег...\r"
    "Ветер с моря[2].\r\r"
    "Глава вторая\r\r"
    "Ветер с моря,\rлед у скал.\r\rКто-то ждал.\r\r"
    "См. главу 1.\r\r"
    "Примечания\r\r"
    "[1] Мыс Тихий - на северном берегу.\r"
    "[2] Ветер там дует всегда.\rДаже летом.";

// An EPUB 3 book as Sigil and the like write one: the package in OEBPS/ with Text/, Styles/ and
// Images/ folders, a navigation document outside the spine, the cover image named in the manifest
// and shown by a cover page, footnotes marked with epub:type beside their references, and
// endnotes in a document of their own with links back.
std::vector<test::EpubEntry> sigilEpub3() {
  // Paths are resolved in two steps: the container names OEBPS/content.opf, and the manifest's
  // Text/chapter1.xhtml is then taken relative to that folder, giving OEBPS/Text/chapter1.xhtml.
  // Links inside a document start from the document's own folder, as ../Images/cover.jpg does. The
  // container has to stay the first entry, since the test of refused books removes it with
  // erase(begin()).
  return {
      {"META-INF/container.xml", test::epubContainerXml("OEBPS/content.opf")},
      {"OEBPS/content.opf", R"(<?xml version="1.0" encoding="utf-8"?>
<package version="3.0" unique-identifier="BookId" prefix="calibre: https://calibre-ebook.com" xmlns="http://www.idpf.org/2007/opf">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:identifier id="BookId">urn:uuid:2f0c8f44-8d2b-4a8e-bb2b-2b5d9d1c1e55</dc:identifier>
    <dc:language>ru</dc:language>
    <dc:title id="title-sub">Рассказы</dc:title>
    <meta refines="#title-sub" property="title-type">subtitle</meta>
    <dc:title id="title-main">Льды и люди</dc:title>
    <meta refines="#title-main" property="title-type">main</meta>
    <dc:creator id="cre1">Илья Ветров</dc:creator>
    <meta refines="#cre1" property="role" scheme="marc:relators">aut</meta>
    <meta refines="#cre1" property="file-as">Ветров, Илья</meta>
    <dc:creator id="cre2">Мария Редакторова</dc:creator>
    <meta refines="#cre2" property="role" scheme="marc:relators">edt</meta>
    <dc:date>2021</dc:date>
    <meta property="dcterms:modified">2023-01-01T00:00:00Z</meta>
    <meta property="belongs-to-collection" id="c01">Северные истории</meta>
    <meta refines="#c01" property="collection-type">series</meta>
    <meta refines="#c01" property="group-position">3</meta>
    <meta name="cover" content="cover.jpg"/>
  </metadata>
  <manifest>
    <item id="nav" href="Text/nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
    <item id="cover.jpg" href="Images/cover.jpg" media-type="image/jpeg" properties="cover-image"/>
    <item id="style.css" href="Styles/style.css" media-type="text/css"/>
    <item id="cover.xhtml" href="Text/cover.xhtml" media-type="application/xhtml+xml"/>
    <item id="endnotes.xhtml" href="Text/endnotes.xhtml" media-type="application/xhtml+xml"/>
    <item id="chapter2.xhtml" href="Text/chapter2.xhtml" media-type="application/xhtml+xml"/>
    <item id="chapter1.xhtml" href="Text/chapter1.xhtml" media-type="application/xhtml+xml"/>
    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>
  </manifest>
  <spine toc="ncx">
    <itemref idref="cover.xhtml"/>
    <itemref idref="chapter1.xhtml"/>
    <itemref idref="chapter2.xhtml"/>
    <itemref idref="endnotes.xhtml"/>
  </spine>
</package>
)"},
      {"OEBPS/toc.ncx", R"(<?xml version="1.0" encoding="utf-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head><meta name="dtb:uid" content="urn:uuid:2f0c8f44-8d2b-4a8e-bb2b-2b5d9d1c1e55"/></head>
<docTitle><text>Льды и люди</text></docTitle><navMap><navPoint id="navPoint1" playOrder="1"><navLabel><text>Первая льдина</text></navLabel><content src="Text/chapter1.xhtml"/></navPoint></navMap></ncx>
)"},
      {"OEBPS/Text/nav.xhtml",
       test::epub3Document("Содержание", R"(<nav epub:type="toc" id="toc" role="doc-toc">
  <h1>Содержание</h1>
  <ol>
    <li><a href="chapter1.xhtml">Первая льдина</a></li>
    <li><a href="chapter2.xhtml">Вторая льдина</a></li>
  </ol>
</nav>
<nav epub:type="landmarks" id="landmarks" hidden="">
  <ol><li><a epub:type="cover" href="cover.xhtml">Обложка</a></li></ol>
</nav>)")},
      {"OEBPS/Text/cover.xhtml", test::epub3Document("Обложка", R"(<section epub:type="cover">
  <img src="../Images/cover.jpg" alt="Обложка"/>
</section>)")},
      {"OEBPS/Text/chapter1.xhtml",
       test::epub3Document("Первая льдина", R"(<section epub:type="chapter" role="doc-chapter">
  <h1>Первая льдина</h1>
  <p>Он сказал<a epub:type="noteref" role="doc-noteref" href="#fn1" id="fnref1">1</a>, что&#160;лёд тронулся&#160;— наконец.</p>
  <span epub:type="pagebreak" role="doc-pagebreak" id="page5" title="5">5</span>
  <p>Дальше<a epub:type="noteref" href="endnotes.xhtml#en1" id="enref1"><sup>2</sup></a>.</p>
  <aside epub:type="footnote" role="doc-footnote" id="fn1"><p>Сноска внизу страницы.</p></aside>
</section>)")},
      {"OEBPS/Text/chapter2.xhtml",
       test::epub3Document("Вторая льдина", R"(<section epub:type="chapter">
  <h1>Вторая льдина</h1>
  <blockquote class="epigraph"><p>Холод — не беда.</p></blockquote>
  <p>Список:</p>
  <ul><li>первое</li><li>второе</li></ul>
  <p hidden="hidden">Скрытое.</p>
</section>)")},
      {"OEBPS/Text/endnotes.xhtml",
       test::epub3Document("Примечания", R"(<section epub:type="endnotes" role="doc-endnotes">
  <h1>Примечания</h1>
  <ol>
    <li id="en1" epub:type="endnote" role="doc-endnote"><p>Концевая сноска. <a href="chapter1.xhtml#enref1" role="doc-backlink">↩︎</a></p></li>
  </ol>
</section>)")},
      {"OEBPS/Styles/style.css", "body { font-family: serif }\naside { display: block }\n"},
      {"OEBPS/Images/cover.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, '\x11')},
  };
}

// Notes are numbered through the book: fn1 is [1] and en1 is [2], although en1 is the sole item of
// its own list. The footnote leaves its place inside chapter one and joins the endnote under the
// one notes heading. The page number 5, the hidden paragraph, the navigation lists and the arrow
// of the link back are dropped, and the no-break spaces become ordinary ones. List items get a
// hyphen, and the epigraph is set off by blank lines.
const std::string kSigilText =
    "Первая льдина\r\r"
    "Он сказал[1], что лед тронулся - наконец.\r"
    "Дальше[2].\r\r"
    "Вторая льдина\r\r"
    "Холод - не беда.\r\r"
    "Список:\r- первое\r- второе\r\r"
    "Примечания\r\r"
    "[1] Сноска внизу страницы.\r"
    "[2] Концевая сноска.";

// GoogleTest constructs a new fixture for each test, so the tests do not share a folder and can
// reuse file names such as book.epub.
class EpubImportTest : public ::testing::Test {
 protected:
  // Pairs what the import wrote through its writer with what it returned, because the text reaches
  // the caller through a callback and not through EpubImport.
  struct Imported {
    std::string text;  // UTF-8
    tools::EpubImport book;
  };

  // Packs the entries into the fixture's folder and imports the result. The metadata test calls
  // this once per case with the default name, so there each book takes the place of the one before
  // it at the same path.
  Imported imported(const std::vector<test::EpubEntry>& entries,
                    const std::string& name = "book.epub") {
    const std::filesystem::path path = folder / name;
    test::writeEpub(path, entries);
    return importedFile(path);
  }
  // Takes an archive that is already on disk, which lets failure() import files whose bytes were
  // changed after packing. It is static because it needs nothing from the fixture but the path. An
  // ImportError passes through to the caller.
  static Imported importedFile(const std::filesystem::path& path) {
    std::string text;
    // The writer hands over its output in pieces, and the lambda appends them to text in the order
    // they arrive. It holds text by reference, so text must be declared before the writer and
    // outlive it. With ParagraphStyle::None the expected strings carry no paragraph indents.
    tools::DeviceTextWriter writer(
        [&text](std::span<const std::uint8_t> bytes) { text.append(bytes.begin(), bytes.end()); },
        tools::ParagraphStyle::None);
    tools::EpubImport book = tools::importEpub(path, writer, nullptr);
    // The text is read while the writer still exists, so the import must have passed on all of its
    // output by the time it returns; anything held back until the writer's destruction would be
    // absent here.
    return {common::utf8FromCp1251(text), std::move(book)};
  }
  // The message of the ImportError, or "" when there is none.
  std::string failure(const std::filesystem::path& path) {
    // Other exception types are left to escape, so that GoogleTest reports them as a failure of
    // the test instead of their being taken for a refusal.
    try {
      importedFile(path);
    } catch (const tools::ImportError& error) {
      return error.what();
    }
    // An import that succeeds ends here. The empty string contains none of the expected fragments,
    // so a book that should have been refused fails its case.
    return "";
  }

  // Also used directly by the tests that pack an archive, change its bytes and write it back
  // before importing it.
  test::TempFolder folder;
};

// The book's description and its text are treated differently: the surname keeps its ё here, while
// the same letter becomes е in kCalibreText.
TEST_F(EpubImportTest, Epub2AsCalibreWritesItReadsInTheSpinesOrderWithItsNotes) {
  const Imported epub = imported(calibreEpub2());
  EXPECT_EQ(epub.text, kCalibreText);
  // The major number alone is reported: the package says 2.0.
  EXPECT_EQ(epub.book.version, "2");
  // Two notes, though the text holds three links between documents outside the notes: the third
  // leads to a chapter heading and is not counted.
  EXPECT_EQ(epub.book.notes, 2u);
  const tools::BookDescription& description = epub.book.description;
  EXPECT_EQ(description.title, "Зимовка на мысе Тихом");
  // The size is asserted, not just expected, because the next lines index the first author. The
  // contributor element naming the conversion program must not be counted as an author.
  ASSERT_EQ(description.authors.size(), 1u);
  EXPECT_EQ(description.authors[0].firstName, "Анна");
  EXPECT_EQ(description.authors[0].middleName, "Петровна");
  EXPECT_EQ(description.authors[0].lastName, "Снегирёва");
  EXPECT_EQ(description.series, "Северные истории");
  // The package stores the index as 2.0; a fraction of zero is dropped.
  EXPECT_EQ(description.seriesNumber, "2");
  EXPECT_EQ(description.date, "2019-05-12T00:00:00+00:00");  // the fourth line shows the year
}

// Covers both places a note can stand in one book: an aside next to its reference and an item in a
// separate document of endnotes. The two must end up in a single numbered list.
TEST_F(EpubImportTest, Epub3AsSigilWritesItKeepsFootnotesAndEndnotes) {
  const Imported epub = imported(sigilEpub3());
  EXPECT_EQ(epub.text, kSigilText);
  EXPECT_EQ(epub.book.version, "3");
  EXPECT_EQ(epub.book.notes, 2u);
  const tools::BookDescription& description = epub.book.description;
  // The subtitle stands first in the package, so taking the first title would give the wrong one;
  // the title refined as main is chosen over it.
  EXPECT_EQ(description.title, "Льды и люди");
  ASSERT_EQ(description.authors.size(), 1u);  // the editor is no author
  EXPECT_EQ(description.authors[0].firstName, "Илья");
  EXPECT_EQ(description.authors[0].lastName, "Ветров");
  // Series and number come from the collection element c01 and the group-position that refines it,
  // not from the named meta elements the EPUB 2 book uses.
  EXPECT_EQ(description.series, "Северные истории");
  EXPECT_EQ(description.seriesNumber, "3");
  // Comes from the date element. The modification stamp of 2023 in the same package must not
  // replace it.
  EXPECT_EQ(description.date, "2021");
}

// An EPUB 2 book as pandoc writes one: XHTML 1.1, which has no epub:type, so the notes are known
// by their classes alone, at the end of the chapter that refers to them, with links back.
std::vector<test::EpubEntry> pandocEpub2() {
  // Wraps a body in the same XHTML 1.1 page for both chapters. The title ch appears nowhere in the
  // expected text, so it also shows that the head is not read as content.
  const auto chapter = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML "
           "1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html "
           "xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"ru\">\n<head>\n  <meta "
           "http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n  "
           "<title>ch</title>\n  <link rel=\"stylesheet\" type=\"text/css\" "
           "href=\"../styles/stylesheet1.css\" />\n</head>\n<body>\n" +
           body + "\n</body>\n</html>\n";
  };
  // No document here is headed as notes and the spine holds nothing but the two chapters. The
  // notes sit in a div at the end of the first one, where their list items are reached through the
  // footnote-ref links.
  return {
      {"META-INF/container.xml", test::epubContainerXml("EPUB/content.opf")},
      {"EPUB/content.opf", R"(<?xml version="1.0" encoding="UTF-8"?>
<package version="2.0" xmlns="http://www.idpf.org/2007/opf" unique-identifier="epub-id-1">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:identifier id="epub-id-1">urn:uuid:1e71d1e0-281b-4d29-9444-774ac994840e</dc:identifier>
    <dc:title id="epub-title-1">Восемь сроков</dc:title>
    <dc:date id="epub-date-1">2026-12-20T13:14:25Z</dc:date>
    <dc:language>ru</dc:language>
    <dc:creator id="epub-creator-1" opf:role="aut">Анна Снегирева</dc:creator>
  </metadata>
  <manifest>
    <item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml" />
    <item id="stylesheet1" href="styles/stylesheet1.css" media-type="text/css" />
    <item id="ch001_xhtml" href="text/ch001.xhtml" media-type="application/xhtml+xml" />
    <item id="ch002_xhtml" href="text/ch002.xhtml" media-type="application/xhtml+xml" />
  </manifest>
  <spine toc="ncx">
    <itemref idref="ch001_xhtml" />
    <itemref idref="ch002_xhtml" />
  </spine>
</package>
)"},
      {"EPUB/toc.ncx", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ncx/>"},
      {"EPUB/styles/stylesheet1.css", "body { font-family: serif }\n"},
      {"EPUB/text/ch001.xhtml", chapter(R"(<div id="глава-первая" class="section level1">
<h1>Глава первая</h1>
<p>Пароход стоял у мыса.<a href="#fn1" class="footnote-ref" id="fnref1">1</a></p>
<p>На берегу ждал человек.<a href="#fn2" class="footnote-ref" id="fnref2">2</a></p>
</div>
<div class="footnotes footnotes-end-of-document">
<hr />
<ol>
<li id="fn1"><p>Мыс Тихий — на севере.<a href="#fnref1" class="footnote-back">↩︎</a></p></li>
<li id="fn2"><p>В ватнике.<a href="#fnref2" class="footnote-back">↩︎</a></p></li>
</ol>
</div>)")},
      {"EPUB/text/ch002.xhtml", chapter(R"(<div id="глава-вторая" class="section level1">
<h1>Глава вторая</h1>
<p>Вечером он показал журналы.</p>
</div>)")},
  };
}

// The notes stand between the two chapters in the spine's order but are expected after the second,
// under a heading that none of the book's documents contains, so the import supplies it. The rule
// above the list and the arrows back to the text leave no trace.
TEST_F(EpubImportTest, Epub2AsPandocWritesItKeepsTheNotesItMarksByClass) {
  const Imported epub = imported(pandocEpub2());
  EXPECT_EQ(epub.text,
            "Глава первая\r\rПароход стоял у мыса.[1]\rНа берегу ждал человек.[2]\r\r"
            "Глава вторая\r\rВечером он показал журналы.\r\r"
            "Примечания\r\r[1] Мыс Тихий - на севере.\r[2] В ватнике.");
  EXPECT_EQ(epub.book.notes, 2u);
  EXPECT_EQ(epub.book.description.title, "Восемь сроков");
}

// Replaces the first occurrence of `from` in the named entry.
std::vector<test::EpubEntry> edited(std::vector<test::EpubEntry> entries, const std::string& path,
                                    const std::string& from, const std::string& to) {
  // The list is taken by value, so the caller's book stays as it was and calls can be chained to
  // make several changes, as the spaces case does.
  for (test::EpubEntry& entry : entries) {
    if (entry.path != path) continue;
    const std::size_t at = entry.contents.find(from);
    // Throwing keeps a case honest: if the book's text is changed and the passage no longer
    // occurs, the test stops here instead of importing an unaltered book and judging that.
    if (at == std::string::npos) throw std::invalid_argument(from + " is not in " + path);
    // An empty replacement deletes the passage, which is how the closing manifest tag and the main
    // title mark are removed. Since the first occurrence is taken, from has to be long enough to
    // be found first where the change is meant: Text/chapter2.xhtml matches the href in the
    // manifest, not the id or the spine.
    entry.contents.replace(at, from.size(), to);
  }
  return entries;
}

// Makes one change to the package of the EPUB 3 book per case and checks all the fields again, so
// that a rule for one field cannot quietly disturb another.
TEST_F(EpubImportTest, MetadataAsTheToolsWriteIt) {
  const std::string package = "OEBPS/content.opf";
  // Without a main title the first one wins, even though it is still marked as a subtitle. A name
  // with a comma is read as surname first, and a sorted form in Latin letters does not displace
  // the Cyrillic name. The index 1.50 becomes 1.5, and the group-position of 3 left behind by the
  // removed collection must not be used for it. A date in the year 0101 counts as none and gives
  // an empty string.
  const struct {
    const char* name;
    std::string from, to;
    std::string title, lastName, firstName, series, number, date;
  } cases[] = {
      {"no main title: the first",
       R"(<meta refines="#title-main" property="title-type">main</meta>)", "", "Рассказы", "Ветров",
       "Илья", "Северные истории", "3", "2021"},
      {"a display name in sorted order", "<dc:creator id=\"cre1\">Илья Ветров</dc:creator>",
       "<dc:creator id=\"cre1\">Ветров, Илья</dc:creator>", "Льды и люди", "Ветров", "Илья",
       "Северные истории", "3", "2021"},
      {"a sorted name in Latin letters",
       "<meta refines=\"#cre1\" property=\"file-as\">Ветров, Илья</meta>",
       "<meta refines=\"#cre1\" property=\"file-as\">Vetrov, Ilya</meta>", "Льды и люди", "Ветров",
       "Илья", "Северные истории", "3", "2021"},
      {"calibre's series in EPUB 3",
       R"(<meta property="belongs-to-collection" id="c01">Северные истории</meta>)",
       R"(<meta name="calibre:series" content="Льды"/><meta name="calibre:series_index" content="1.50"/>)",
       "Льды и люди", "Ветров", "Илья", "Льды", "1.5", "2021"},
      {"calibre's unknown date", "<dc:date>2021</dc:date>",
       "<dc:date>0101-01-01T00:00:00+00:00</dc:date>", "Льды и люди", "Ветров", "Илья",
       "Северные истории", "3", ""},
  };
  for (const auto& c : cases) {
    const tools::BookDescription description =
        imported(edited(sigilEpub3(), package, c.from, c.to)).book.description;
    EXPECT_EQ(description.title, c.title) << c.name;
    // Ends the whole test when there is no author, since the next two lines would read past the
    // end of an empty vector.
    ASSERT_FALSE(description.authors.empty()) << c.name;
    EXPECT_EQ(description.authors[0].lastName, c.lastName) << c.name;
    EXPECT_EQ(description.authors[0].firstName, c.firstName) << c.name;
    EXPECT_EQ(description.series, c.series) << c.name;
    EXPECT_EQ(description.seriesNumber, c.number) << c.name;
    EXPECT_EQ(description.date, c.date) << c.name;
  }
}

// Sets the unpacked size that both headers of the named entry declare.
void declareUnpackedSize(std::vector<std::uint8_t>& bytes, const std::string& name,
                         std::uint32_t size) {
  // Tries every offset instead of walking the archive's structure. The bound leaves room for the
  // longer central header and the name, so no read below passes the end; being a sum and not a
  // subtraction, it also cannot wrap round when the archive is shorter than that.
  for (std::size_t at = 0; at + 46 + name.size() <= bytes.size(); ++at) {
    if (bytes[at] != 'P' || bytes[at + 1] != 'K') continue;
    // In the zip format a local header, found before an entry's data, starts with PK 3 4, and its
    // record in the central directory at the end of the archive starts with PK 1 2.
    const bool local = bytes[at + 2] == 3 && bytes[at + 3] == 4;
    const bool central = bytes[at + 2] == 1 && bytes[at + 3] == 2;
    // The name follows the fixed part of the header, which is 30 bytes long in a local header and
    // 46 in a central one.
    const std::size_t nameAt = at + (local ? 30 : 46);
    // The signature is tested first, so a chance PK inside packed data is passed over without
    // comparing a name.
    if ((!local && !central) ||
        std::string(bytes.begin() + static_cast<std::ptrdiff_t>(nameAt),
                    bytes.begin() + static_cast<std::ptrdiff_t>(nameAt + name.size())) != name)
      continue;
    // The unpacked size is a 32-bit little-endian field at offset 22 of the local header and 24 of
    // the central one. Both are written so that they agree with each other; the packed data is
    // left alone, so the archive stays small whatever size it declares.
    common::storeLe32(bytes.data() + at + (local ? 22 : 24), size);
  }
}

// Books are refused in three ways: as changed entries, as a truncated archive and as an archive
// with altered headers. The archives changed as bytes have to be written before the loop, under
// the names their cases give.
TEST_F(EpubImportTest, RefusesEncryptedDamagedAndOversizedBooks) {
  const std::string drm = R"(<?xml version="1.0" encoding="UTF-8"?>
<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData>
    <enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/>
    <enc:CipherData><enc:CipherReference URI="OEBPS/Text/chapter1.xhtml"/></enc:CipherData>
  </enc:EncryptedData>
</encryption>
)";
  // The entry being listed as encrypted is what matters: chapter1.xhtml itself is still readable
  // in this archive, yet the book must be refused.
  std::vector<test::EpubEntry> encrypted = sigilEpub3();
  encrypted.push_back({"META-INF/encryption.xml", drm});

  std::vector<test::EpubEntry> withoutContainer = sigilEpub3();
  // Removes META-INF/container.xml, the first entry of sigilEpub3(). With other.opf added there
  // are two package files and nothing to say which one is meant.
  withoutContainer.erase(withoutContainer.begin());
  withoutContainer.push_back({"OEBPS/other.opf", "<package/>"});

  test::writeEpub(folder / "cut.epub", sigilEpub3());
  std::vector<std::uint8_t> cut = test::readBytes(folder / "cut.epub");
  // A zip archive keeps its central directory at the end, so dropping the second half leaves
  // entries without the index needed to find them.
  cut.resize(cut.size() / 2);
  test::writeBytes(folder / "cut.epub", cut);

  test::writeEpub(folder / "oversized.epub", sigilEpub3());
  std::vector<std::uint8_t> oversized = test::readBytes(folder / "oversized.epub");
  // 200u shifted left by 20 is 209,715,200 bytes, or 200 MiB, which fits the 32-bit field. Either
  // chapter alone would stay under the limit of 256 MiB; the two together make the 400 MiB in the
  // message, so the case shows that sizes are added up.
  declareUnpackedSize(oversized, "OEBPS/Text/chapter1.xhtml", 200u << 20);
  declareUnpackedSize(oversized, "OEBPS/Text/chapter2.xhtml", 200u << 20);
  test::writeBytes(folder / "oversized.epub", oversized);

  std::vector<test::EpubEntry> spaces = sigilEpub3();
  // Three MiB of spaces are far below the limit on the total, so it is the packing ratio that must
  // be refused: 3,145,728 bytes at 200 to one would be about 15,700 packed bytes, and a run of one
  // character deflates to much less.
  spaces.push_back({"OEBPS/Text/spaces.xhtml", "<p>" + std::string(std::size_t{3} << 20, ' ')});
  // The page has to be in both the spine and the manifest, since the spine names an id and the
  // manifest turns that id into a path. The two changes touch separate passages, so their order
  // does not matter.
  spaces = edited(spaces, "OEBPS/content.opf", "<itemref idref=\"endnotes.xhtml\"/>",
                  "<itemref idref=\"endnotes.xhtml\"/><itemref idref=\"spaces\"/>");
  spaces = edited(spaces, "OEBPS/content.opf", "<item id=\"ncx\"",
                  "<item id=\"spaces\" href=\"Text/spaces.xhtml\" "
                  "media-type=\"application/xhtml+xml\"/><item id=\"ncx\"");

  // The name doubles as the file name, and empty entries mean that the archive was already written
  // above. In missing-document the manifest's href is changed while the spine still names the id
  // chapter2.xhtml, so the message shows the resolved path OEBPS/Text/chapter9.xhtml. The
  // pictures-only case matches four spine lines with their line breaks and indentation, so
  // reindenting sigilEpub3() makes edited() throw.
  const struct {
    const char* name;
    std::vector<test::EpubEntry> entries;  // written to name.epub, unless empty
    std::string message;
  } cases[] = {
      {"encrypted", encrypted,
       "is encrypted: its META-INF/encryption.xml lists OEBPS/Text/chapter1.xhtml"},
      {"cut", {}, "is not a readable zip archive"},
      {"oversized", {}, "would unpack its documents to 400 MiB, more than the 256 MiB"},
      {"spaces", spaces, "packs OEBPS/Text/spaces.xhtml more than 200 to one"},
      {"without-container", withoutContainer, "holds no META-INF/container.xml"},
      {"missing-package",
       edited(sigilEpub3(), "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/book.opf"),
       "holds no package document OEBPS/book.opf"},
      {"broken-package", edited(sigilEpub3(), "OEBPS/content.opf", "</manifest>", ""),
       "its package document OEBPS/content.opf is not well-formed XML"},
      {"missing-document",
       edited(sigilEpub3(), "OEBPS/content.opf", "Text/chapter2.xhtml", "Text/chapter9.xhtml"),
       "its spine lists OEBPS/Text/chapter9.xhtml, which it does not hold"},
      {"pictures-only",
       edited(sigilEpub3(), "OEBPS/content.opf",
              "<itemref idref=\"cover.xhtml\"/>\n    <itemref idref=\"chapter1.xhtml\"/>\n"
              "    <itemref idref=\"chapter2.xhtml\"/>\n    <itemref idref=\"endnotes.xhtml\"/>",
              "<itemref idref=\"cover.jpg\"/>"),
       "lists no XHTML document in the spine"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = folder / (std::string(c.name) + ".epub");
    // Skipping the cut and oversized cases here keeps their prepared archives from being
    // overwritten.
    if (!c.entries.empty()) test::writeEpub(path, c.entries);
    const std::string message = failure(path);
    // Looks for a fragment, so the wording around it may change without breaking the case.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    // Searching backwards from position 0 can match nowhere but at the start, so this requires the
    // message to begin with the path of the refused file.
    EXPECT_EQ(message.rfind(path.string(), 0), 0u) << c.name << ": " << message;
  }
}

TEST_F(EpubImportTest, ObfuscatedFontsAreNoObstacle) {
  std::vector<test::EpubEntry> entries = sigilEpub3();
  entries.push_back({"META-INF/encryption.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData>
    <enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/>
    <enc:CipherData><enc:CipherReference URI="OEBPS/Fonts/Serif%20Book.otf"/></enc:CipherData>
  </enc:EncryptedData>
</encryption>
)"});
  // The entry's name has a plain space where the URI above has %20, so the two match only once the
  // URI is decoded.
  entries.push_back({"OEBPS/Fonts/Serif Book.otf", std::string(64, '\x5A')});
  // The full text must be the same as without the font, which shows that the chapters are read as
  // usual.
  EXPECT_EQ(imported(entries).text, kSigilText);
}

}  // namespace
}  // namespace vexo
