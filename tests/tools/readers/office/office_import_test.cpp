#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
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
  try {
    readBook(path, reader);
  } catch (const tools::ImportError& error) {
    return error.what();
  }
  return "";
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A zip archive of these entries, in order, the first stored and the rest deflated.
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, contents] : entries) {
    zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             index == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

const std::string kStoryRu =
    "Зимовка на мысе\r\rАнна Снегирева\rИлья Ветров\r\rГлава первая\r\r"
    "Пароход стоял у мыса.[1] Вера сошла на берег, и ветер стих.\r"
    "Она взяла с собой:\r- спички;\r- соль;\r- крупную,\r- мелкую.\r"
    "1. Развести огонь.\r2. Поставить чайник.\r\r"
    "Кто Сколько\rВера 30\rСтепан 41\r\r"
    "Строка первая\rстрока вторая\rЖурнал вел Степан, автор Снегирева.\r\r"
    "Глава вторая\r\rВечером пришла метель.[2]\r\rПримечания\r\r";
const std::string kStoryEn =
    "The Winter at the Cape\r\rAnne Snow\r\rChapter One\r\r"
    "The steamer lay off the cape.[1] Vera went ashore and waited.\r"
    "1. Light the fire.\r1. Find the matches.\r2. Find dry wood.\r2. Boil the water.\r\r"
    "Who Age\rVera 30\r\rChapter Two\r\rThe storm came at night.\r\r"
    "Примечания\r\r[1] Cape Quiet lies on the northern shore.";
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
  for (const auto& c : cases) {
    std::filesystem::copy_file(kFixtures / c.fixture, folder / c.name);
    EXPECT_EQ(tools::bookFormatOf(folder / c.name), c.format) << c.fixture << " as " << c.name;
  }
  EXPECT_EQ(tools::recogniseDocx(fileBytes(kFixtures / "odt/writer-ru.odt").substr(0, 1024)),
            tools::Recognition::No);
  EXPECT_EQ(tools::recogniseOdt(fileBytes(kFixtures / "docx/pandoc-ru.docx").substr(0, 1024)),
            tools::Recognition::No);
}

TEST(OfficeImport, DamagedOrForeignDocumentsAreRefusedSayingWhatIsWrong) {
  test::TempFolder folder;
  const std::string docx = fileBytes(kFixtures / "docx/pandoc-ru.docx");
  const std::string odt = fileBytes(kFixtures / "odt/writer-ru.odt");
  const auto corrupted = [](std::string bytes, const std::string& entry) {
    // Bytes inside the entry's packed data, past its local header.
    const std::size_t at = bytes.find(entry) + entry.size() + 40;
    for (std::size_t i = at; i < at + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
  };
  writeFile(folder / "truncated.docx", docx.substr(0, docx.size() / 2));
  writeFile(folder / "corrupted.docx", corrupted(docx, "word/document.xml"));
  writeFile(folder / "truncated.odt", odt.substr(0, odt.size() / 2));
  writeFile(folder / "corrupted.odt", corrupted(odt, "content.xml"));
  writeZip(folder / "workbook.docx",
           {{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
  writeZip(folder / "broken.docx", {{"[Content_Types].xml", "<Types/>"},
                                    {"word/document.xml", "<w:document><w:body><w:p>"}});
  writeZip(folder / "spreadsheet.odt",
           {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml", "<office:document-content/>"}});
  writeZip(folder / "empty.odt", {{"mimetype", "application/vnd.oasis.opendocument.text"}});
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
       "workbook.docx is no Word document: it holds no word/document.xml, so it is an Excel "
       "workbook"},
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
