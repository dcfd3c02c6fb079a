/*
 * Feeds HTML documents to the importer and checks the plain text that comes out, the encoding it
 * reports, the notes and the description. Most tests go through imported(), which imports from
 * memory, gathers the writer's code page 1251 output and turns it into UTF-8, so that expectations
 * can be written as ordinary literals. failure() wraps it for documents that must be refused. The
 * last test imports a file on disk through importBook instead, to cover the caption and the text
 * file written. In the expected texts '\r' ends a line and two in a row leave an empty line.
 */
#include "tools/readers/html/html_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

struct Imported {
  std::string text;  // UTF-8
  tools::MarkupImport html;
};

// With forced left empty the importer settles the encoding itself; a value overrides what the
// document declares.
Imported imported(const std::string& document,
                  const std::optional<tools::TextEncoding>& forced = std::nullopt) {
  // Both the source's opener and its size refer to these bytes, and the opener captures them by
  // reference, so they have to outlive the import call below.
  const std::vector<std::uint8_t> bytes = test::bytesOf(document);
  const tools::MarkupDocument source{
      "book.html", [&bytes]() { return std::make_unique<tools::MemorySource>(bytes); },
      bytes.size()};
  std::string text;
  // The writer hands over its output piece by piece, and the pieces are joined here in order. It
  // holds a reference to text, which is therefore declared before it and read after the import.
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); },
      tools::ParagraphStyle::None);
  tools::MarkupImport html =
      tools::importMarkupDocuments({source}, forced, "book.html", writer, nullptr);
  return {common::utf8FromCp1251(text), std::move(html)};
}

// Gives the message of the ImportError, or an empty string if the import succeeds. Searching that
// empty string for an expected message fails, so a document wrongly accepted fails its test.
// Exceptions of other types pass through.
std::string failure(const std::string& document) {
  try {
    imported(document);
  } catch (const tools::ImportError& error) {
    return error.what();
  }
  return "";
}

TEST(HtmlImport, ReadsTheDeclaredOrTheDetectedEncoding) {
  // The sentence has no ё, guillemets or long dashes, which the import rewrites, so the same
  // string can serve as input and as expected result.
  const std::string text = "Привет, мир! Зимовка на мысе Тихом длилась всю долгую полярную ночь.";
  const std::string body = "<body><p>" + text + "</p></body></html>";
  const std::string cp1251Body = test::cp1251(body);
  // The cases fix an order of precedence: an encoding asked for beats the declaration, a byte
  // order mark beats it too, and detection is used when nothing usable is declared. An unknown
  // declared name is not an error: detection takes over and the report mentions the name.
  const struct {
    const char* name;
    std::string document;
    std::optional<tools::TextEncoding> forced;
    std::string encoding;
  } cases[] = {
      {"windows-1251 declared by http-equiv",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
       "charset=windows-1251\"></head>" +
           cp1251Body,
       std::nullopt, "code page 1251, as declared"},
      {"UTF-8 declared by charset",
       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>" + body, std::nullopt,
       "UTF-8, as declared"},
      {"KOI8-R declared, unquoted",
       "<html><head><META CHARSET=koi8-r></head>" +
           test::koi8rOf(test::unicodeOfCp1251Text(cp1251Body)),
       std::nullopt, "KOI8-R, as declared"},
      {"XHTML declaring its encoding",
       "<?xml version='1.0' encoding='windows-1251'?>\n<html "
       "xmlns=\"http://www.w3.org/1999/xhtml\">" +
           cp1251Body,
       std::nullopt, "code page 1251, as declared"},
      {"code page 1251 undeclared", "<html>" + cp1251Body, std::nullopt,
       "code page 1251, detected"},
      {"UTF-8 undeclared", "<html>" + body, std::nullopt, "UTF-8, detected"},
      {"UTF-16 with its byte order mark",
       test::utf16Of(test::unicodeOfCp1251Text(test::cp1251("<html>" + body)), false, true),
       std::nullopt, "UTF-16LE, by its byte order mark"},
      {"UTF-8 with a byte order mark, declaring another",
       "\xEF\xBB\xBF<html><head><meta charset=\"windows-1251\"></head>" + body, std::nullopt,
       "UTF-8, by its byte order mark"},
      {"Mac Cyrillic declared by a name iconv does not know",
       "<html><head><meta charset=\"x-mac-cyrillic\"></head>" +
           test::encodedIn("MAC-CYRILLIC", test::unicodeOfCp1251Text(cp1251Body)),
       std::nullopt, "Mac Cyrillic, as declared"},
      {"code page 866 undeclared",
       "<html>" + test::encodedIn("CP866", test::unicodeOfCp1251Text(cp1251Body)), std::nullopt,
       "code page 866, detected"},
      {"an unknown encoding declared",
       "<html><head><meta charset=\"x-no-such\"></head>" + cp1251Body, std::nullopt,
       "code page 1251, detected; it declares x-no-such, which is unknown"},
      {"UTF-8 declared, code page 1251 asked for",
       "<html><head><meta charset=\"utf-8\"></head>" + cp1251Body, tools::TextEncoding::Cp1251,
       "code page 1251, as asked"},
  };
  for (const auto& c : cases) {
    const Imported book = imported(c.document, c.forced);
    EXPECT_EQ(book.text, text) << c.name;
    EXPECT_EQ(book.html.encoding, c.encoding) << c.name;
  }
}

TEST(HtmlImport, BlocksAreLaidOutAsInFb2) {
  // The raw string is interrupted once for an ordinary literal, because \t inside a raw string
  // would be a backslash and a letter instead of a tab. Adjacent literals join into one document.
  const std::string document = R"(<!DOCTYPE html>
<html><head><title>Зимовка</title><style>p { margin: 0 }</style>
<script>document.write("скрипт")</script></head>
<body>
<h1>Зимовка на&nbsp;мысе Тихом</h1>
<p>Пароход &laquo;Ветлуга&raquo; стоял у <b>мыса</b>&nbsp;&mdash; <i>долго</i>&hellip;</p>
<p>Вера &amp; Илья
   сошли на берег.
<p>Без конца абзаца.
<div class="poem"><p>Ветер с моря,<br>лёд у скал.<br/></p><p>Кто-то ждал.</p></div>
<blockquote><p>Холод&#x2014;не беда.</p></blockquote>
<ul><li>первое<li><p>второе</p></ul>
<ol start="3"><li>третье</li><li>четвёртое</li></ol>
<table><tr><th>Срок</th><td>Ноль</td></tr><tr><td>Два</td><td>Три</td></tr></table>
<pre>
  строка один
    строка два

строка четыре
)"
                               "\t\tстрока пять"
                               R"(</pre>
<dl><dt>Термин</dt><dd>Определение.</dd></dl>
<hr>
<p>После черты.<img src="map.png" alt="Карта"></p>
<svg><text>Рисунок</text></svg>
<p hidden>Скрытое.</p><p style="display: none">Тоже скрытое.</p>
<p>Страница<span epub:type="pagebreak" title="7">7</span> дальше.</p>
<noscript>Включите скрипты.</noscript>
</body></html>)";
  // Unclosed paragraphs end where the next block begins, and a line break within a paragraph
  // becomes a space. The list starting at 3 is numbered 3 and 4, a table row becomes one line with
  // its cells parted by a space, and pre keeps its indents, with two tabs giving 8 spaces. Title,
  // style, script, noscript, svg, image, hidden paragraphs and the page number 7 leave nothing
  // behind. The last paragraph has no closing '\r'.
  EXPECT_EQ(imported(document).text,
            "Зимовка на мысе Тихом\r\r"
            "Пароход \"Ветлуга\" стоял у мыса - долго...\r"
            "Вера & Илья сошли на берег.\r"
            "Без конца абзаца.\r\r"
            "Ветер с моря,\rлед у скал.\rКто-то ждал.\r\r"
            "Холод-не беда.\r\r"
            "- первое\r- второе\r"
            "3. третье\r4. четвертое\r\r"
            "Срок Ноль\rДва Три\r\r"
            "  строка один\r    строка два\r\rстрока четыре\r        строка пять\r"
            "Термин\rОпределение.\r\r"
            "После черты.\r"
            "Страница дальше.");
}

// Sphinx's pages between their bars, and pages with menus of their own.
TEST(HtmlImport, NavigationIsNoPartOfTheBook) {
  // Navigation is told by the nav element, by the role or by Sphinx's class names, so each case
  // carries just one of these signs on its outer block.
  const struct {
    const char* name;
    std::string around;
  } cases[] = {
      {"a nav element", "<nav><ul><li><a href=\"a.html\">Назад</a></li></ul></nav>"},
      {"a block of role navigation",
       "<div role=\"navigation\" aria-label=\"related navigation\"><h3>Навигация</h3>"
       "<ul><li class=\"right\"><a href=\"b.html\">вперёд</a> |</li></ul></div>"},
      {"Sphinx's bar marked by class alone",
       "<div class=\"related\"><h3>Навигация</h3><ul><li><a href=\"b.html\">вперёд</a></li>"
       "</ul></div>"},
      {"Sphinx's sidebar marked by class alone",
       "<div class=\"sphinxsidebar\"><div class=\"sphinxsidebarwrapper\"><h3>Содержание</h3>"
       "<form class=\"search\"><input type=\"text\" name=\"q\"/></form></div></div>"},
  };
  for (const auto& c : cases) {
    // The block stands both before and after the main part. The exact comparison then shows that
    // dropping it neither leaves a stray empty line at either end nor swallows the text between.
    const std::string document = "<!DOCTYPE html><html><body>" + c.around +
                                 "<div class=\"body\" role=\"main\"><h1>Введение</h1>"
                                 "<p>Сначала прочтите правила.</p></div>" +
                                 c.around + "</body></html>";
    EXPECT_EQ(imported(document).text, "Введение\r\rСначала прочтите правила.") << c.name;
  }
}

// As Word saves a page ("Web Page, Filtered"): empty lines are paragraphs of a no-break space.
TEST(HtmlImport, AParagraphOfNoBreakSpacesIsAnEmptyLine) {
  const std::string document =
      "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head>"
      "<body lang=RU><div class=WordSection1>"
      "<p class=MsoNormal align=center><b><span>Восемь сроков</span></b></p>"
      "<p class=MsoNormal>&nbsp;</p><p class=MsoNormal>&nbsp;</p>"
      "<p class=MsoNormal style='text-indent:35.4pt'>Пароход.</p>"
      "<p class=MsoNormal> </p>"
      "<p class=MsoNormal style='text-indent:35.4pt'>&nbsp;На берегу.</p></div></body></html>";
  // Two paragraphs of &nbsp; in a row show as one empty line, while the paragraph holding an
  // ordinary space adds none between the last two lines. The &nbsp; that opens the last paragraph
  // is dropped as well.
  EXPECT_EQ(imported(document).text, "Восемь сроков\r\rПароход.\rНа берегу.");
}

TEST(HtmlImport, NotesMarkedInTheFileFollowTheText) {
  // As pandoc writes footnotes into HTML5.
  const std::string document = R"(<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8"><title>Льды</title>
<meta name="author" content="Илья Ветров"></head>
<body>
<p>Лёд тронулся<a href="#fn1" class="footnote-ref" id="fnref1" role="doc-noteref"><sup>1</sup></a>,
и снова<a href="#fn2" class="footnote-ref" id="fnref2" role="doc-noteref"><sup>2</sup></a>.</p>
<p>Глава <a href="#top">2</a> и <a href="https://example.org/1">1</a>.</p>
<section id="footnotes" class="footnotes footnotes-end-of-document" role="doc-endnotes">
<hr />
<ol>
<li id="fn1"><p>Первая сноска.<a href="#fnref1" class="footnote-back" role="doc-backlink">↩︎</a></p></li>
<li id="fn2"><p>2. Вторая, со своим номером.</p><p>В два абзаца.<a href="#fnref2" class="footnote-back" role="doc-backlink">↩︎</a></p></li>
</ol>
</section>
</body></html>)";
  const Imported book = imported(document);
  // The heading of the notes is added by the importer, as the document has none. The first note
  // gets its marker "[1]" in front, but the second already begins with "2." and is left so. The
  // arrows linking back are gone. A number linking within the file is bracketed, even the one to
  // #top, while the link to another site stays a bare 1.
  EXPECT_EQ(book.text,
            "Лед тронулся[1], и снова[2].\r"
            "Глава [2] и 1.\r\r"
            "Примечания\r\r"
            "[1] Первая сноска.\r"
            "2. Вторая, со своим номером.\rВ два абзаца.");
  // The link to #top got brackets but has no note behind it, so the count stays at two.
  EXPECT_EQ(book.html.notes, 2u);
  EXPECT_EQ(book.html.description.title, "Льды");
  ASSERT_EQ(book.html.description.authors.size(), 1u);
  // The author's name from the meta element is kept whole in nickname, not split into first and
  // last name.
  EXPECT_EQ(book.html.description.authors[0].nickname, "Илья Ветров");
}

TEST(HtmlImport, RefusesWhatIsNoText) {
  std::string deep = "<html><body>";
  // The 300 open elements go well past the limit of 128 named in the expected message; they need
  // no end tags to count as nested.
  for (int i = 0; i < 300; ++i) deep += "<div>";
  // The length 17 is 6 bytes of <html>, 3 NULs and 8 bytes of the paragraph. Without it the string
  // would end at the first NUL and the case would test nothing.
  const struct {
    const char* name;
    std::string document;
    std::string message;
  } cases[] = {
      {"nested too deep", deep, "book.html nests elements more than 128 deep"},
      {"NUL bytes", std::string("<html>\0\0\0<p>a</p>", 17), "book.html holds NUL bytes"},
  };
  for (const auto& c : cases) {
    const std::string message = failure(c.document);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
  }
}

TEST(HtmlImport, AFileIsNamedByItsTitle) {
  test::TempFolder folder;
  // The file's name offers a title too, the shorter "Зимовка", so the check on the caption shows
  // that the title element wins over it. The document names no author, which leaves the name
  // before the dash.
  const std::filesystem::path path = folder / "Анна Снегирёва - Зимовка.htm";
  test::writeBytes(path, test::bytesOf(test::cp1251(
                             "<html><head><meta http-equiv=Content-Type content=\"text/html; "
                             "charset=windows-1251\"><title>Зимовка на мысе</title></head>"
                             "<body><p>Текст.</p></body></html>")));
  const tools::ImportedBook book = tools::importBook(path, {}, folder / "text", nullptr);
  EXPECT_EQ(book.format, tools::BookFormat::Html);
  EXPECT_EQ(book.how, "HTML in code page 1251, as declared");
  // The caption is kept in code page 1251 like the text, hence the conversion before comparing; ё
  // has become е in it.
  EXPECT_EQ(common::utf8FromCp1251(book.caption.title), "Зимовка на мысе");
  EXPECT_EQ(common::utf8FromCp1251(book.caption.author), "Анна Снегирева");  // from the file's name
  const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
  EXPECT_EQ(common::utf8FromCp1251(std::string(text.begin(), text.end())), "Текст.");
}

}  // namespace
}  // namespace vexo
