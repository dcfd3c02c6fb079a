/*
 * Checks the DOCX and ODT readers by the exact device text they produce. Fixture documents are
 * read whole, while smaller ones are built in a temporary folder from markup written in the tests,
 * zipped by writeZip and read back. Both ways end in readBook, which collects the reader's CP1251
 * bytes and turns them to UTF-8 for comparison; failure takes the same path but returns the
 * message of a refusal. In the expected texts '\r' parts paragraphs and lines, and a blank
 * paragraph sets off headings, tables and notes. The last tests check how a format is recognised
 * and how bad archives are refused.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tests/support/temp_folder.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"
#include "tools/readers/office/docx_import.h"
#include "tools/readers/office/odt_import.h"

namespace vexo {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures";

struct Read {
  std::string text;  // UTF-8
  tools::BookReading reading;
};

// The writer hands its output to the lambda in pieces, which are appended to a local string. That
// string is converted while the writer is still alive, so a reader must have flushed everything by
// the time it returns, or the end of the text would be missing. An ImportError is not caught here.
Read readBook(const std::filesystem::path& path, tools::BookReader reader) {
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> bytes) { text.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  tools::BookReading reading = reader({path, {}}, tools::ReaderOptions{}, writer, nullptr);
  return {common::utf8FromCp1251(text), std::move(reading)};
}

// The message of the ImportError, or "" when there is none.
std::string failure(const std::filesystem::path& path, tools::BookReader reader) {
  // Only an ImportError counts as a refusal. Another exception passes through and fails the test,
  // and a document read without complaint gives an empty string, in which no expected message can
  // be found.
  try {
    readBook(path, reader);
  } catch (const tools::ImportError& error) {
    return error.what();
  }
  return "";
}

std::string fileBytes(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::readBytes(path);
  return {bytes.begin(), bytes.end()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  test::writeBytes(path, {bytes.begin(), bytes.end()});
}

// A zip archive of these entries, in order, the first stored and the rest deflated.
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // ZIP_TRUNCATE matters because the tests write the same file name in a loop: without it the
  // previous case's entries would still be in the archive, and adding the same names again would
  // fail.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, contents] : entries) {
    // The final 0 tells libzip not to free the buffer, and the buffer is not copied either: it is
    // read when zip_close writes the archive. The entries must stay alive and unchanged until
    // then, which is why the loop binds references instead of copies.
    zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    // OpenDocument wants its mimetype entry first and uncompressed, so that the type can be read
    // straight from the start of the file. Callers that write an ODT therefore have to pass
    // mimetype as the first entry.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             index == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Shared by DOCX and ODT fixtures, so both readers are held to one text. It stops after the
// heading of the notes, since the notes differ and each case appends its own. The device text has
// е where the metadata has ё: Снегирева here, Снегирёва among the expected authors. A table row
// becomes one line with its cells parted by a space, as in Вера 30.
const std::string kStoryRu =
    "Зимовка на мысе\r\rАнна Снегирева\rИлья Ветров\r\rГлава первая\r\r"
    "Пароход стоял у мыса.[1] Вера сошла на берег, и ветер стих.\r"
    "Она взяла с собой:\r- спички;\r- соль;\r- крупную,\r- мелкую.\r"
    "1. Развести огонь.\r2. Поставить чайник.\r\r"
    "Кто Сколько\rВера 30\rСтепан 41\r\r"
    "Строка первая\rстрока вторая\rЖурнал вел Степан, автор Снегирева.\r\r"
    "Глава вторая\r\rВечером пришла метель.[2]\r\rПримечания\r\r";
// The nested list counts on its own: after 1. Light the fire come its 1. and 2., and the outer
// list then resumes with 2. Boil the water. The notes' heading is the same Russian word as in the
// Russian books, whatever the document's language.
const std::string kStoryEn =
    "The Winter at the Cape\r\rAnne Snow\r\rChapter One\r\r"
    "The steamer lay off the cape.[1] Vera went ashore and waited.\r"
    "1. Light the fire.\r1. Find the matches.\r2. Find dry wood.\r2. Boil the water.\r\r"
    "Who Age\rVera 30\r\rChapter Two\r\rThe storm came at night.\r\r"
    "Примечания\r\r[1] Cape Quiet lies on the northern shore.";
// The footnote is marked 1 and the endnotes i and ii, yet all three end in one list, in the order
// in which the text refers to them. That is why 3 notes are expected of the files with this text.
const std::string kEndnotesRu =
    "Записки\r\rЛед тронулся[1] в апреле.\rБаржи ушли на юг[i], а мы остались[ii].\r\r"
    "Примечания\r\r[1] Так писали в газете.\r[i] Три баржи с углем.\r[ii] До самой весны.";
// LibreOffice, reading pandoc's note of two paragraphs, gives its text the first note's.
const std::string kWriterNotesRu =
    "[1] Мыс Тихий - на северном берегу.\r[2] Мыс Тихий - на северном берегу.";

TEST(OfficeImport, DocumentsAsTheToolsWriteThem) {
  const struct {
    std::string file;
    tools::BookReader reader;
    std::string text;
    std::uint64_t notes;
    std::string title;
    std::vector<std::string> authors;
    std::size_t chapters;
  } cases[] = {
      {"docx/pandoc-ru.docx",
       tools::readDocx,
       kStoryRu + "[1] Мыс Тихий - на северном берегу.\r[2] Метель шла три дня.\rПотом стихло.",
       2,
       "Зимовка на мысе",
       {"Анна Снегирёва", "Илья Ветров"},
       3},
      {"docx/word-ru.docx",
       tools::readDocx,
       kStoryRu + kWriterNotesRu,
       2,
       "Зимовка на мысе",
       {"Анна Снегирёва", "Илья Ветров"},
       3},
      {"docx/pandoc-en.docx",
       tools::readDocx,
       kStoryEn,
       1,
       "The Winter at the Cape",
       {"Anne Snow"},
       3},
      {"docx/endnotes-ru.docx",
       tools::readDocx,
       kEndnotesRu,
       3,
       "Концевые сноски",
       {"Анна Снегирёва"},
       1},
      {"odt/writer-ru.odt",
       tools::readOdt,
       kStoryRu + kWriterNotesRu,
       2,
       "Зимовка на мысе",
       {"Анна Снегирёва", "Илья Ветров"},
       3},
      {"odt/pandoc-en.odt",
       tools::readOdt,
       kStoryEn,
       1,
       "The Winter at the Cape",
       {"Anne Snow"},
       3},
      {"odt/endnotes-ru.odt",
       tools::readOdt,
       kEndnotesRu,
       3,
       "Концевые сноски",
       {"Анна Снегирёва"},
       1},
  };
  for (const auto& c : cases) {
    const Read book = readBook(kFixtures / c.file, c.reader);
    EXPECT_EQ(book.text, c.text) << c.file;
    EXPECT_EQ(book.reading.notes, c.notes) << c.file;
    EXPECT_EQ(book.reading.description.title, c.title) << c.file;
    std::vector<std::string> authors;
    for (const tools::AuthorName& author : book.reading.description.authors)
      authors.push_back(author.nickname);
    EXPECT_EQ(authors, c.authors) << c.file;
    EXPECT_EQ(book.reading.chapterStarts.size(), c.chapters) << c.file;
  }
}

constexpr const char* kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// A DOCX document of a body, and of styles and numbering when given, as Word lays them out.
void writeDocx(const std::filesystem::path& path, const std::string& body,
               const std::string& styles = "", const std::string& numbering = "") {
  // No [Content_Types].xml or relationships are written, so the cases can pass only if the reader
  // finds its parts by their paths in the archive.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"word/document.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") +
                                kWordNamespaces + "><w:body>" + body + "</w:body></w:document>"}};
  if (!styles.empty()) {
    entries.emplace_back("word/styles.xml", std::string("<w:styles ") + kWordNamespaces + ">" +
                                                styles + "</w:styles>");
  }
  if (!numbering.empty()) {
    entries.emplace_back("word/numbering.xml", std::string("<w:numbering ") + kWordNamespaces +
                                                   ">" + numbering + "</w:numbering>");
  }
  writeZip(path, entries);
}

// The text goes into the markup as it is, so callers must escape it themselves. No xml:space
// attribute is set, yet the expected texts count on the spaces at a run's edges: "Был " followed
// by "Степан" has to give Был Степан.
std::string run(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
std::string paragraph(const std::string& content, const std::string& properties = "") {
  return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + content +
         "</w:p>";
}
// The level counts from 0, and numId names a w:num rather than the abstract definition behind it.
// A numId of 0 means no list at all, which one case uses to get an unmarked paragraph.
std::string numbered(const std::string& numId, int level, const std::string& text) {
  return paragraph(run(text), "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
                                  "\"/><w:numId w:val=\"" + numId + "\"/></w:numPr>");
}

TEST(OfficeImport, WordMarkupAsWordWritesIt) {
  // Numbers 1, 2 and 3 all point at definition 7, whose level 0 is decimal and level 1 a bullet;
  // number 3 also restarts level 0 at 1. Number 4 has definition 8 to itself, with no start value
  // given.
  const std::string decimalAndBullets =
      "<w:abstractNum w:abstractNumId=\"7\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
      "<w:numFmt w:val=\"decimal\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/>"
      "</w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"7\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"7\"/></w:num>"
      "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"7\"/><w:lvlOverride w:ilvl=\"0\">"
      "<w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>"
      "<w:abstractNum w:abstractNumId=\"8\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
      "</w:lvl></w:abstractNum><w:num w:numId=\"4\"><w:abstractNumId w:val=\"8\"/></w:num>";
  // Each heading style is known in a different way: 1 by its name, Chapter only by being based on
  // 1, Part only by outline level 0. Body has level 9, which stands for body text, and Emphasis is
  // named like a heading but is a character style, so neither may make one. ListBullet puts its
  // paragraphs in level 1 of number 1.
  const std::string headingStyles =
      "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Chapter\"/>"
      "<w:basedOn w:val=\"1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Part\"><w:name w:val=\"Part\"/><w:pPr>"
      "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Body\"><w:name w:val=\"Body Text\"/><w:pPr>"
      "<w:outlineLvl w:val=\"9\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:name w:val=\"List Bullet\"/>"
      "<w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Emphasis\"><w:name w:val=\"heading "
      "2\"/></w:style>";
  // In the list case а under number 1 gives 1., and в under number 2 goes on with 2. because both
  // share definition 7. Number 3 has a start override, so г is 1. again; д gets its bullet from
  // the ListBullet style, е has numId 0 and no mark, and ж starts at 1. under definition 8.
  const struct {
    const char* name;
    // Several bodies hold text or formatting that must have no effect. In the field case скрыто is
    // the result of a field nested in another's instruction, so only the outer result 7 is left.
    // Moved text counts where it goes, which puts там after и. Former formatting under pPrChange
    // and rPrChange is ignored: Было stays body text and видно stays visible.
    std::string body;
    // The text box splits its paragraph: 1. а, then В рамке, then б without a second number, so
    // that the next item is 2. The heading style inside the box brings no blank lines. In the case
    // of tabs and breaks, a page break becomes a space like a tab, a line break becomes '\r', and
    // the soft hyphen disappears.
    std::string text;
  } cases[] = {
      {"a heading by its style's name, localised id, or the style it is based on",
       paragraph(run("Один"), "<w:pStyle w:val=\"1\"/>") + paragraph(run("Текст")) +
           paragraph(run("Два"), "<w:pStyle w:val=\"Chapter\"/>") +
           paragraph(run("Три"), "<w:pStyle w:val=\"Part\"/>") +
           paragraph(run("Четыре"), "<w:outlineLvl w:val=\"1\"/>") +
           paragraph(run("Тело"), "<w:pStyle w:val=\"Body\"/>") +
           paragraph(run("Знак"), "<w:pStyle w:val=\"Emphasis\"/>") +
           paragraph(run("Было"),
                     "<w:pStyle w:val=\"Body\"/><w:pPrChange w:id=\"9\"><w:pPr>"
                     "<w:pStyle w:val=\"1\"/></w:pPr></w:pPrChange>") +
           paragraph("<w:r><w:rPr><w:rPrChange w:id=\"8\"><w:rPr><w:vanish/></w:rPr>"
                     "</w:rPrChange></w:rPr><w:t>видно</w:t></w:r>"),
       "Один\r\rТекст\r\rДва\r\rТри\r\rЧетыре\r\rТело\rЗнак\rБыло\rвидно"},
      {"lists of one definition count on, a start override begins anew, a style numbers",
       numbered("1", 0, "а") + numbered("1", 1, "б") + paragraph(run("между")) +
           numbered("2", 0, "в") + numbered("3", 0, "г") +
           paragraph(run("д"), "<w:pStyle w:val=\"ListBullet\"/>") + numbered("0", 0, "е") +
           numbered("4", 0, "ж"),
       "1. а\r- б\rмежду\r2. в\r1. г\r- д\rе\r1. ж"},
      {"tabs, breaks, symbols and hyphens",
       paragraph("<w:r><w:t>а</w:t><w:tab/><w:t>б</w:t><w:br/><w:t>в</w:t><w:br "
                 "w:type=\"page\"/><w:t>г</w:t><w:cr/><w:t>д</w:t><w:noBreakHyphen/><w:t>е"
                 "</w:t><w:softHyphen/><w:t>ж</w:t><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/>"
                 "<w:sym w:font=\"Arial\" w:char=\"2116\"/></w:r>"),
       "а б\rв г\rд-ежNo"},
      {"fields keep their result, nested ones in instructions too are left out",
       paragraph(run("Стр. ") +
                 "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>IF "
                 "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
                 "<w:instrText>MERGEFIELD x</w:instrText></w:r><w:r><w:fldChar "
                 "w:fldCharType=\"separate\"/></w:r>" +
                 run("скрыто") +
                 "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:fldChar "
                 "w:fldCharType=\"separate\"/></w:r>" +
                 run("7") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" +
                 "<w:fldSimple w:instr=\"NUMPAGES\">" + run(" из 9") + "</w:fldSimple>"),
       "Стр. 7 из 9"},
      {"tracked changes: insertions and moves kept where they go, deletions left out",
       paragraph(run("Был ") +
                 "<w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>Петр"
                 "</w:delText></w:r></w:del><w:ins w:id=\"2\" w:author=\"A\">" +
                 run("Степан") + "</w:ins><w:moveFrom w:id=\"3\">" + run(" там") + "</w:moveFrom>" +
                 run(" и") + "<w:moveTo w:id=\"4\">" + run(" там") + "</w:moveTo>"),
       "Был Степан и там"},
      {"comments' anchors, drawings and the fallback of alternate content are left out",
       paragraph(run("Лед") +
                 "<w:commentRangeStart w:id=\"0\"/><w:r><w:commentReference "
                 "w:id=\"0\"/></w:r><w:commentRangeEnd w:id=\"0\"/>"
                 "<w:r><w:drawing><wp:inline xmlns:wp=\"urn:x\"><wp:docPr name=\"Рисунок\"/>"
                 "</wp:inline></w:drawing></w:r>"
                 "<mc:AlternateContent><mc:Choice Requires=\"wps\">" +
                 run(" тронулся") + "</mc:Choice><mc:Fallback>" + run(" тронулся") +
                 "</mc:Fallback></mc:AlternateContent>" +
                 "<w:hyperlink r:id=\"rId5\" xmlns:r=\"urn:r\">" + run(", ура") +
                 "</w:hyperlink><w:sdt><w:sdtPr><w:alias w:val=\"Имя\"/></w:sdtPr><w:sdtContent>" +
                 run("!") + "</w:sdtContent></w:sdt>"),
       "Лед тронулся, ура!"},
      {"a text box's paragraphs once, hidden text left out, a reference's own mark",
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" +
           run("а") +
           "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor "
           "xmlns:wp=\"urn:wp\"><wps:txbx xmlns:wps=\"urn:wps\"><w:txbxContent>" +
           paragraph(run("В рамке"), "<w:pStyle w:val=\"1\"/>") +
           "</w:txbxContent></wps:txbx></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict>"
           "<v:textbox xmlns:v=\"urn:v\"><w:txbxContent>" +
           paragraph(run("В рамке")) +
           "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>" +
           run("б") + "</w:p>" + numbered("1", 0, "в") +
           paragraph(
               "<w:r><w:rPr><w:vanish/></w:rPr><w:t>скрыто</w:t></w:r><w:r><w:rPr>"
               "<w:vanish w:val=\"0\"/></w:rPr><w:t>видно</w:t></w:r><w:r><w:footnoteReference "
               "w:customMarkFollows=\"1\" w:id=\"5\"/><w:t>*</w:t></w:r>" +
               run(" конец")),
       "1. а\rВ рамке\rб\r2. в\rвидно[*] конец"},
      {"a table row is a paragraph of its cells",
       numbered("1", 0, "до") + "<w:tbl><w:tblPr/><w:tblGrid/><w:tr><w:tc><w:tcPr/>" +
           paragraph(run("а")) + paragraph(run("б")) + "</w:tc><w:tc>" + paragraph(run("в")) +
           "</w:tc></w:tr><w:tr><w:tc>" + paragraph(run("г")) + "</w:tc></w:tr></w:tbl>" +
           paragraph(run("после")),
       "1. до\r\rа б в\rг\r\rпосле"},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    // Each round overwrites the same file, and counting must start afresh with it: the text box
    // case expects 1. а although the list case has already counted under the same number.
    writeDocx(folder / "case.docx", c.body, headingStyles, decimalAndBullets);
    EXPECT_EQ(readBook(folder / "case.docx", tools::readDocx).text, c.text) << c.name;
  }
}

// An ODT document of a body (office:text's content) and of styles.xml's styles, as Writer lays
// them out.
void writeOdt(const std::filesystem::path& path, const std::string& body,
              const std::string& styles) {
  const std::string namespaces =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  // The automatic style P1 lives in content.xml and its parent Part in styles.xml, so a paragraph
  // of style P1 is a heading only if the reader follows the parent from one part to the other.
  writeZip(path,
           {{"mimetype", "application/vnd.oasis.opendocument.text"},
            {"content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " +
                                namespaces +
                                "><office:automatic-styles><style:style style:name=\"P1\" "
                                "style:family=\"paragraph\" style:parent-style-name=\"Part\"/>"
                                "</office:automatic-styles><office:body><office:text>" +
                                body + "</office:text></office:body></office:document-content>"},
            {"styles.xml", "<office:document-styles " + namespaces + "><office:styles>" + styles +
                               "</office:styles></office:document-styles>"}});
}

TEST(OfficeImport, OpenDocumentMarkupAsWriterWritesIt) {
  // Part carries an outline level, while Heading_20_2 has none and can be told only by its name;
  // _20_ is how OpenDocument writes a space in a style name. The list starts at 3, so a reader
  // that ignored the start value would show 1 instead.
  const std::string styles =
      "<style:style style:name=\"Part\" style:family=\"paragraph\" "
      "style:default-outline-level=\"1\"/>"
      "<style:style style:name=\"Heading_20_2\" style:display-name=\"Heading 2\" "
      "style:family=\"paragraph\"/>"
      "<text:list-style style:name=\"Numbers\"><text:list-level-style-number text:level=\"1\" "
      "style:num-format=\"1\" text:start-value=\"3\"/><text:list-level-style-bullet "
      "text:level=\"2\"/></text:list-style>";
  // In the nested list Шаги: is a list header and gets no mark, а takes the start value 3, б falls
  // to the bulleted second level and в goes on with 4. In the next case continue-numbering gives б
  // the number 4, while the list after it, of the same style but without that attribute, begins
  // again at 3.
  const struct {
    const char* name;
    // Notes and comments stand inside the paragraph they belong to. A note's citation must stay
    // there as a marker while its body moves to the end, and a comment has to vanish without
    // cutting the sentence, so that Степан and the full stop after the comment meet.
    std::string body;
    // Three spaces written as one text:s element come out as a single space, and so does a tab. In
    // the table case the covered cell adds nothing to its row, and the header row is treated like
    // the other one.
    std::string text;
  } cases[] = {
      {"headings by text:h, by an outline-levelled style through an automatic one, by name",
       "<text:h text:outline-level=\"1\">Один</text:h><text:p>Текст</text:p>"
       "<text:p text:style-name=\"P1\">Два</text:p><text:p "
       "text:style-name=\"Heading_20_2\">Три</text:p><text:p>Конец</text:p>",
       "Один\r\rТекст\r\rДва\r\rТри\r\rКонец"},
      {"lists numbered by their style, nested ones bulleted, headers unmarked",
       "<text:list text:style-name=\"Numbers\"><text:list-header><text:p>Шаги:</text:p>"
       "</text:list-header><text:list-item><text:p>а</text:p><text:list><text:list-item>"
       "<text:p>б</text:p></text:list-item></text:list></text:list-item><text:list-item>"
       "<text:p>в</text:p></text:list-item></text:list>",
       "Шаги:\r3. а\r- б\r4. в"},
      {"a list that continues the numbering of the one before",
       "<text:list text:style-name=\"Numbers\"><text:list-item><text:p>а</text:p>"
       "</text:list-item></text:list><text:p>между</text:p><text:list "
       "text:style-name=\"Numbers\" text:continue-numbering=\"true\"><text:list-item><text:p>б"
       "</text:p></text:list-item></text:list><text:list text:style-name=\"Numbers\">"
       "<text:list-item><text:p>в</text:p></text:list-item></text:list>",
       "3. а\rмежду\r4. б\r3. в"},
      {"spaces, tabs and line breaks",
       "<text:p>а<text:s text:c=\"3\"/>б<text:tab/>в<text:line-break/>г</text:p>", "а б в\rг"},
      {"comments, the tracked deletions' record and images left out; insertions kept",
       "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion>"
       "<office:change-info><dc:creator>A</dc:creator></office:change-info><text:p>Петр</text:p>"
       "</text:deletion></text:changed-region></text:tracked-changes>"
       "<text:p>Был <text:change text:change-id=\"c1\"/><text:change-start "
       "text:change-id=\"c2\"/>Степан<text:change-end text:change-id=\"c2\"/><office:annotation>"
       "<dc:creator>A</dc:creator><text:p>Проверить</text:p></office:annotation>.<draw:frame>"
       "<draw:image/><svg:title>Рисунок</svg:title></draw:frame></text:p>",
       "Был Степан."},
      {"notes stand inline: their citations are markers, their bodies follow the text",
       "<text:p>Лед<text:note text:note-class=\"footnote\"><text:note-citation>1"
       "</text:note-citation><text:note-body><text:p>Сноска.</text:p></text:note-body>"
       "</text:note> тронулся<text:note text:note-class=\"endnote\"><text:note-citation "
       "text:label=\"*\">*</text:note-citation><text:note-body><text:p>Концевая.</text:p>"
       "<text:p>Вторая строка.</text:p></text:note-body></text:note>.</text:p>",
       "Лед[1] тронулся[*].\r\rПримечания\r\r[1] Сноска.\r[*] Концевая.\rВторая строка."},
      {"a table row is a paragraph of its cells",
       "<table:table><table:table-column/><table:table-header-rows><table:table-row>"
       "<table:table-cell><text:p>а</text:p><text:p>б</text:p></table:table-cell>"
       "<table:covered-table-cell/></table:table-row></table:table-header-rows><table:table-row>"
       "<table:table-cell><text:p>в</text:p></table:table-cell><table:table-cell><text:p>г"
       "</text:p></table:table-cell></table:table-row></table:table><text:p>после</text:p>",
       "а б\rв г\r\rпосле"},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    writeOdt(folder / "case.odt", c.body, styles);
    EXPECT_EQ(readBook(folder / "case.odt", tools::readOdt).text, c.text) << c.name;
  }
}

TEST(OfficeImport, TheFormatIsToldByWhatTheArchiveHoldsWhateverTheName) {
  test::TempFolder folder;
  const struct {
    std::string fixture, name;
    tools::BookFormat format;
  } cases[] = {
      {"docx/pandoc-ru.docx", "book.docx", tools::BookFormat::Docx},
      {"docx/word-ru.docx", "renamed.txt", tools::BookFormat::Docx},
      {"docx/pandoc-en.docx", "book.zip", tools::BookFormat::Docx},
      {"odt/writer-ru.odt", "book.ODT", tools::BookFormat::Odt},
      {"odt/pandoc-en.odt", "book.epub", tools::BookFormat::Odt},
      {"odt/endnotes-ru.odt", "book", tools::BookFormat::Odt},
  };
  // A spreadsheet counts as Odt at this stage, although it cannot be read as a book; the refusal
  // that names the real kind of document comes from readOdt, as the next test expects.
  writeZip(folder / "sheet.zip", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}});
  EXPECT_EQ(tools::bookFormatOf(folder / "sheet.zip"), tools::BookFormat::Odt);
  for (const auto& c : cases) {
    std::filesystem::copy_file(kFixtures / c.fixture, folder / c.name);
    EXPECT_EQ(tools::bookFormatOf(folder / c.name), c.format) << c.fixture << " as " << c.name;
    // What libmagic says of it does not stop it at the door.
    const tools::ImportedBook book =
        tools::importBook(folder / c.name, tools::ReaderOptions{}, folder / "text", nullptr);
    EXPECT_EQ(book.format, c.format) << c.fixture << " as " << c.name;
    EXPECT_GT(book.textSize, 0u) << c.fixture << " as " << c.name;
  }
  // Both formats are zip archives and begin alike, so each recogniser gets the first 1024 bytes of
  // the other's file and must be able to turn it down from those alone.
  EXPECT_EQ(tools::recogniseDocx(fileBytes(kFixtures / "odt/writer-ru.odt").substr(0, 1024)),
            tools::Recognition::No);
  EXPECT_EQ(tools::recogniseOdt(fileBytes(kFixtures / "docx/pandoc-ru.docx").substr(0, 1024)),
            tools::Recognition::No);
}

TEST(OfficeImport, DamagedOrForeignDocumentsAreRefusedSayingWhatIsWrong) {
  test::TempFolder folder;
  const std::string docx = fileBytes(kFixtures / "docx/pandoc-ru.docx");
  const std::string odt = fileBytes(kFixtures / "odt/writer-ru.odt");
  // Works on a copy and leaves the central directory at the end untouched, so the archive still
  // opens and lists its entries and only the unpacking fails. The entry's name must occur in the
  // bytes, and its first occurrence must be the local header.
  const auto corrupted = [](std::string bytes, const std::string& entry) {
    // Bytes inside the entry's packed data, past its local header.
    const std::size_t at = bytes.find(entry) + entry.size() + 40;
    for (std::size_t i = at; i < at + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
  };
  // A zip archive's central directory stands at its end, so the first half has none and cannot
  // even be opened.
  writeFile(folder / "truncated.docx", docx.substr(0, docx.size() / 2));
  writeFile(folder / "corrupted.docx", corrupted(docx, "word/document.xml"));
  writeFile(folder / "truncated.odt", odt.substr(0, odt.size() / 2));
  writeFile(folder / "corrupted.odt", corrupted(odt, "content.xml"));
  writeZip(folder / "workbook.docx",
           {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
  writeZip(folder / "nothing.docx", {{"[Content_Types].xml", "<Types/>"}});
  // The elements are never closed, so the entry unpacks well and the error has to come from the
  // XML parser.
  writeZip(folder / "broken.docx", {{"[Content_Types].xml", "<Types/>"},
                                    {"word/document.xml", "<w:document><w:body><w:p>"}});
  writeZip(folder / "spreadsheet.odt",
           {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", "<office:document-content/>"}});
  writeZip(folder / "empty.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"}});
  // With w:document and w:body the loop below makes 202 levels, over the limit of 128. Nothing is
  // closed, so the markup is not well-formed either; to give the expected message the limit has to
  // strike while elements are being opened, before the end of the input.
  std::string deep =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
      "wordprocessingml/2006/main\"><w:body>";
  for (int i = 0; i < 200; ++i) deep += "<w:sdt>";
  writeZip(folder / "deep.docx", {{"word/document.xml", deep}});

  const struct {
    std::string file;
    tools::BookReader reader;
    std::string message;
  } cases[] = {
      {"truncated.docx", tools::readDocx, "truncated.docx is not a readable zip archive"},
      {"corrupted.docx", tools::readDocx,
       "corrupted.docx is damaged: cannot unpack word/document.xml"},
      {"truncated.odt", tools::readOdt, "truncated.odt is not a readable zip archive"},
      {"corrupted.odt", tools::readOdt, "corrupted.odt is damaged: cannot unpack content.xml"},
      {"workbook.docx", tools::readDocx,
       "workbook.docx is an Excel workbook, not a Word document: it holds no "
       "word/document.xml"},
      {"nothing.docx", tools::readDocx,
       "nothing.docx is a damaged Word document: it holds no word/document.xml; save it as DOCX "
       "again from Word or LibreOffice"},
      {"broken.docx", tools::readDocx,
       "broken.docx (word/document.xml) is damaged: it is not well-formed XML (line 1:"},
      {"spreadsheet.odt", tools::readOdt,
       "spreadsheet.odt is no ODT document but an OpenDocument spreadsheet; save it as a text "
       "document (ODT) first"},
      {"empty.odt", tools::readOdt, "empty.odt is a damaged ODT document: it holds no content.xml"},
      {"deep.docx", tools::readDocx,
       "deep.docx (word/document.xml) nests elements more than 128 deep"},
  };
  for (const auto& c : cases) {
    const std::string message = failure(folder / c.file, c.reader);
    EXPECT_NE(message.find(folder.path().string() + "/" + c.message), std::string::npos)
        << c.file << ": " << message;
  }
}

}  // namespace
}  // namespace vexo
