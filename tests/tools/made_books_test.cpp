// Books as people make them, with pandoc, calibre and Sphinx (tests/fixtures/metadata/
// make-fixtures): their four lines, and their text without what is not the book.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "common/cp1251.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/book_import.h"

namespace vexo {
namespace {

// The first of the month, as a file's time.
std::chrono::sys_seconds dayOf(int year, unsigned month) {
  return std::chrono::sys_days(std::chrono::year_month_day(
      std::chrono::year(year), std::chrono::month(month), std::chrono::day(1)));
}

TEST(MadeBooks, LinesAndTextAsTheToolsWriteThem) {
  const struct {
    std::string file;
    std::array<std::string, 4> lines;
    std::string text;  // UTF-8, CR line ends
    std::uint64_t notes;
  } cases[] = {
      // pandoc writes the day of conversion as the date, and its title page.
      {"pandoc-epub3-two-creators.epub",
       {"developers-", "reference", "R. Hertzog, R. Mas", ""},
       "developers-reference\r\rRaphael Hertzog\rRoland Mas\r\rIntroduction\r\r"
       "The reference for developers.",
       0},
      {"pandoc-epub2-two-creators.epub",
       {"developers-", "reference", "R. Hertzog, R. Mas", ""},
       "developers-reference\r\rRaphael Hertzog\rRoland Mas\r\rIntroduction\r\r"
       "The reference for developers.",
       0},
      {"pandoc-epub3-joined-creator.epub",
       {"Двенадцать", "стульев", "Ильф и Петров", ""},
       "Двенадцать стульев\r\rИльф и Петров\r\rЧасть первая\r\r"
       "В уездном городе N было так много парикмахерских.",
       0},
      {"pandoc-epub3-organisation.epub",
       {"Debian New", "Maintainers' Guide", "Debian Developers", "2021"},
       "Debian New Maintainers' Guide\r\rDebian Developers debian-devel@lists.debian.org\r"
       "2021-03-05\r\rGetting started\r\rBe patient.",
       0},
      // calibre's table of contents first, and each note a document under the notes' heading.
      {"calibre-fb2-notes.epub",
       {"Двенадцать", "стульев", "И. Ильф, Е. Петров", ""},
       "Глава первая\r\rВ уездном городе N[1] было много парикмахерских.\r\r"
       "Глава вторая\r\rИпполит Матвеевич[2] проснулся рано.\r\r"
       "Примечания\r\r[1] Уездный город - условное название.\r[2] Воробьянинов.",
       2},
      // Sphinx's navigation bars and sidebar around every page, its build day as the date.
      {"sphinx-navigation.epub",
       {"Руководство", "", "Команда проекта", ""},
       "Руководство\r\rЭто руководство для новых участников.\r\r"
       "(c) Copyright 2024, Команда проекта.\r\r"
       "Введение\r\rСначала прочтите правила.\r\r(c) Copyright 2024, Команда проекта.",
       0},
  };
  for (const auto& c : cases) {
    test::TempFolder folder;
    tools::ReaderOptions options;
    options.paragraphs = tools::ParagraphStyle::None;
    // Copied long after it was made, as books are: only what the file says of itself dates it.
    const std::filesystem::path path = folder / c.file;
    std::filesystem::copy_file(
        std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/metadata" / c.file, path);
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(dayOf(2035, 1)));
    const tools::ImportedBook book = tools::importBook(path, options, folder / "text", nullptr);
    const std::array<std::string, 4> lines = tools::informationLines(book.caption);
    for (std::size_t k = 0; k < lines.size(); ++k)
      EXPECT_EQ(common::utf8FromCp1251(lines[k]), c.lines[k]) << c.file << ", line " << k + 1;
    const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
    EXPECT_EQ(common::utf8FromCp1251(std::string(text.begin(), text.end())), c.text) << c.file;
    EXPECT_EQ(book.notes, c.notes) << c.file;
  }
}

// A date later than the file itself, whatever kind of book it is, is no year of the book's.
TEST(MadeBooks, ADateLaterThanTheFileIsNoYear) {
  const struct {
    std::string date;
    std::string note;
  } cases[] = {{"2019", "2019"}, {"2031", ""}};
  for (const auto& c : cases) {
    test::TempFolder folder;
    const std::filesystem::path path = folder / "book.fb2";
    test::writeBytes(path, test::bytesOf("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                         "<FictionBook><description><title-info>"
                                         "<book-title>Книга</book-title><date>" +
                                         c.date +
                                         "</date></title-info></description>"
                                         "<body><section><p>Текст.</p></section></body>"
                                         "</FictionBook>"));
    // Made on 2030-06-01.
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(dayOf(2030, 6)));
    const tools::ImportedBook book = tools::importBook(path, {}, folder / "text", nullptr);
    EXPECT_EQ(common::utf8FromCp1251(book.caption.note), c.note) << c.date;
  }
}

}  // namespace
}  // namespace vexo
