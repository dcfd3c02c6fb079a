/*
 * Checks how a book's title, authors, series and date become the four short lines shown for it,
 * how ids are made, and how a file name yields a title and an author. The tables are in UTF-8:
 * fittedLine, splitOverTwoLines and idSlugOf take device bytes, so their Russian inputs go through
 * test::cp1251, while authorLine, captionOf and bookNamedBy take UTF-8 as it is. Lines in device
 * bytes come back through utf8 before they are compared. fitsInfoLine is the common measure, put
 * again to the lines that cutting, splitting and joining produce.
 */
#include "tools/device_text/book_metadata.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "common/cp1251.h"
#include "tests/support/cp1251_literal.h"
#include "tools/book_import.h"

namespace vexo {
namespace {

// Turns device bytes back into the encoding of the tables, so that a failure prints readable text.
// Letters the device spells otherwise stay that way, which is why the author Ёжик is expected as
// Ежик.
std::string utf8(const std::string& device) { return common::utf8FromCp1251(device); }

// Two limits hold at once: at most 19 bytes, and a width in pixels. A line can pass one and fail
// the other, so each is exceeded alone here.
TEST(BookMetadata, LinesFitInBytesAndPixels) {
  EXPECT_TRUE(tools::fitsInfoLine(std::string(19, 'i')));   // 19 bytes, 38 pixels
  EXPECT_FALSE(tools::fitsInfoLine(std::string(20, 'i')));  // 20 bytes
  EXPECT_FALSE(tools::fitsInfoLine(std::string(12, 'W')));  // 12 bytes, but 96 pixels
  EXPECT_EQ(tools::deviceTextWidth(test::cp1251("Книги не найдены")), 79);

  const struct {
    std::string text;
    std::string fitted;
  } cases[] = {
      {"Short title", "Short title"},
      {"  spaced  ", "spaced"},
      {"The Adventures of Tom Sawyer", "The Adventures..."},
      {"Supercalifragilisticexpialidocious", "Supercalifragili..."},
      {"Мастер и Маргарита: роман", "Мастер и..."},
  };
  // The three dots count towards the limit, and whole words are kept where possible: "The
  // Adventures of..." would take 20 bytes, so the cut falls one word earlier, at 17. A single long
  // word is cut inside instead, 16 letters and the dots making exactly 19.
  for (const auto& c : cases) {
    const std::string fitted = tools::fittedLine(test::cp1251(c.text));
    EXPECT_EQ(utf8(fitted), c.fitted) << c.text;
    EXPECT_TRUE(tools::fitsInfoLine(fitted)) << c.text;
  }
}

TEST(BookMetadata, TitlesSplitOverTwoLinesAtAWord) {
  const struct {
    std::string title;
    std::string line1, line2;
  } cases[] = {
      {"Война и мир", "Война и мир", ""},
      {"Зимовка на мысе Тихом", "Зимовка на мысе", "Тихом"},
      {"Зимовка на мысе Тихом и другие рассказы", "Зимовка на мысе", "Тихом и другие..."},
      {"Достопримечательности", "Достопримечательн", "ости"},
      // At a hyphen when no space will do, the hyphen kept on the first line.
      {"developers-reference", "developers-", "reference"},
      {"Debian New Maintainers' Guide", "Debian New", "Maintainers' Guide"},
      {"Северо-западный ветер", "Северо-западный", "ветер"},
  };
  // The first line takes as many whole words as fit: "Зимовка на мысе" is 15 bytes and "Тихом"
  // would make 21. Only what overflows the second line is lost, and dots mark it. A space is
  // preferred to a hyphen, so "Северо-западный" stays whole although it has one.
  for (const auto& c : cases) {
    const auto [line1, line2] = tools::splitOverTwoLines(test::cp1251(c.title));
    EXPECT_EQ(utf8(line1), c.line1) << c.title;
    EXPECT_EQ(utf8(line2), c.line2) << c.title;
    EXPECT_TRUE(tools::fitsInfoLine(line1) && tools::fitsInfoLine(line2)) << c.title;
  }
}

TEST(BookMetadata, AuthorsShortenUntilTheyFit) {
  const struct {
    std::vector<tools::AuthorName> authors;
    std::string line;
  } cases[] = {
      {{{"Лев", "Николаевич", "Толстой", ""}}, "Лев Толстой"},
      {{{"Константин", "", "Паустовский", ""}}, "К. Паустовский"},
      {{{"", "", "", "Аноним"}}, "Аноним"},
      {{{"Ёжик", "", "", ""}}, "Ежик"},
      {{}, ""},
      // Every author is kept, by initials, then by surnames, before any is left out.
      {{{"Лев", "", "Толстой", ""}, {"Иван", "", "Бунин", ""}}, "Толстой, Бунин"},
      {{{"Raphaël", "", "Hertzog", ""}, {"Roland", "", "Mas", ""}}, "R. Hertzog, R. Mas"},
      {{{"Илья", "", "Ильф", ""}, {"Евгений", "", "Петров", ""}}, "И. Ильф, Е. Петров"},
      {{{"Лев", "", "Толстой", ""},
        {"Иван", "", "Бунин", ""},
        {"Антон", "", "Чехов", ""},
        {"Максим", "", "Горький", ""}},
       "Лев Толстой и др."},
      // A name given whole is taken apart where it joins its people.
      {{{"", "", "", "Ильф и Петров"}}, "Ильф и Петров"},
      {{{"", "", "", "Илья Ильф и Евгений Петров"}}, "И. Ильф и Е. Петров"},
      {{{"", "", "", "Raphaël Hertzog and Roland Mas"}}, "R. Hertzog, R. Mas"},
      {{{"", "", "", "Братья Стругацкие"}}, "Братья Стругацкие"},
      {{{"", "", "", "Аркадий Стругацкий & Борис Стругацкий"}}, "А. Стругацкий и др."},
      // An e-mail address is no author; the name beside it is.
      {{{"", "", "", "Debian Developers <debian-devel@lists.debian.org>"}}, "Debian Developers"},
      {{{"", "", "", "debian-devel@lists.debian.org"}}, ""},
      {{{"", "", "", "nobody@example.org"}, {"Лев", "", "Толстой", ""}}, "Лев Толстой"},
  };
  // The forms are tried from the fullest to the shortest. For Толстой and Бунин the full names
  // take 23 bytes and the initials 20, so the surnames alone, 14 bytes, are used. Four surnames
  // would take 30, so the first author stands with "и др.". The middle name is dropped even for a
  // single author.
  for (const auto& c : cases) {
    const std::string line = tools::authorLine(c.authors);
    EXPECT_EQ(utf8(line), c.line) << c.line;
    EXPECT_TRUE(tools::fitsInfoLine(line)) << c.line;
  }
}

TEST(BookMetadata, ADateIsAYearOnlyBeforeTheFileWasMade) {
  const struct {
    std::string date, modified;
    std::string note;
  } cases[] = {
      {"2019-05-12T00:00:00+00:00", "2020-01-01T12:00:00Z", "2019"},
      {"1869", "", "1869"},
      {"весна 1931", "2020-01-01", "весна 1931"},
      // pandoc's day of conversion: EPUB 3's dcterms:modified, EPUB 2's time in the archive.
      {"2027-01-02T14:09:23Z", "2027-01-02T14:09:23Z", ""},
      {"2027-01-02T14:09:24Z", "2027-01-02", ""},
      // Later than the file itself.
      {"2030-06-01", "2027-01-02", ""},
      {"2030", "2027-01-02", ""},
      // A year alone may be that of a file made later in the year.
      {"2027", "2027-01-02", "2027"},
  };
  for (const auto& c : cases) {
    // Series and number stay empty because a series would take the note's place, and the date
    // would then not show in it.
    tools::BookDescription description{"Книга", {}, "", "", c.date};
    description.modified = c.modified;
    EXPECT_EQ(utf8(tools::captionOf(description).note), c.note) << c.date << " " << c.modified;
  }
}

// Seconds since 1970 in UTC: 1577880000 is noon of its day, and one second after 1798761599 the
// year 2027 begins. A time before 1970 or far out of range gives an empty string, not a wrong day.
TEST(BookMetadata, TheDayOfATime) {
  EXPECT_EQ(tools::isoDayOf(0), "1970-01-01");
  EXPECT_EQ(tools::isoDayOf(1577880000), "2020-01-01");
  EXPECT_EQ(tools::isoDayOf(1798761599), "2026-12-31");  // its last second
  EXPECT_EQ(tools::isoDayOf(-1), "");
  EXPECT_EQ(tools::isoDayOf(INT64_MAX), "");
}

TEST(BookMetadata, TheFourLinesAreMadeFromTheDescription) {
  const struct {
    tools::BookDescription description;
    std::array<std::string, 4> lines;
  } cases[] = {
      {{"Война и мир", {{"Лев", "", "Толстой", ""}}, "Эпопея", "1", "1869"},
       {"Война и мир", "", "Лев Толстой", "Эпопея #1"}},
      {{"Очень длинное название книги, которое не помещается на двух строках",
        {{"Александр", "Сергеевич", "Пушкин", ""}, {"", "", "Другой", ""}},
        "Собрание сочинений в двадцати томах",
        "12",
        ""},
       {"Очень длинное", "название книги...", "А. Пушкин, Другой", "Собрание соч... #12"}},
      {{"", {{"", "", "", "аноним"}}, "", "", "2001"}, {"", "", "аноним", "2001"}},
      {{"Т", {}, "Серия", "", "1999"}, {"Т", "", "", "Серия"}},
  };
  // Lines one and two hold the title, the third the authors, the fourth the series with its number
  // or, without a series, the year. The number is never cut off: " #12" needs 4 of the 19 bytes,
  // so the series is shortened to 15, dots included, even inside a word.
  for (const auto& c : cases) {
    const std::array<std::string, 4> lines =
        tools::informationLines(tools::captionOf(c.description));
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(utf8(lines[k]), c.lines[k]) << c.description.title << ", line " << k + 1;
    }
  }
}

TEST(BookMetadata, IdsAreShortAsciiSlugsMadeUnique) {
  // Slugs keep lower-case ASCII letters and digits, nine at most; one Russian letter may become
  // several, as Щ becomes "sch". A title that leaves nothing falls back to "book", so an id is
  // never empty.
  EXPECT_EQ(tools::idSlugOf(test::cp1251("Война и мир")), "voynaimir");
  EXPECT_EQ(tools::idSlugOf(test::cp1251("Щука")), "schuka");
  EXPECT_EQ(tools::idSlugOf("The Time Machine"), "thetimema");
  EXPECT_EQ(tools::idSlugOf("1984"), "1984");
  EXPECT_EQ(tools::idSlugOf("!!!"), "book");
  std::set<std::string> taken = {"voynaimir", "voynaimi2", "voynaimi3", "voynaimi4", "voynaimi5",
                                 "voynaimi6", "voynaimi7", "voynaimi8", "voynaimi9"};
  // Captures the set by reference, so the "book" inserted further down is seen by the last call.
  const auto isTaken = [&taken](const std::string& id) { return taken.contains(id); };
  EXPECT_EQ(tools::uniqueId("free", isTaken), "free");
  // Numbering starts at 2, and the base gives up letters to keep the id within nine characters:
  // with 2 to 9 taken, "10" needs two places and "voynaimir" shrinks to "voynaim". "book" has room
  // and loses nothing.
  EXPECT_EQ(tools::uniqueId("voynaimir", isTaken), "voynaim10");
  taken.insert("book");
  EXPECT_EQ(tools::uniqueId("book", isTaken), "book2");
}

TEST(BookMetadata, FileNamesNameTheBook) {
  const struct {
    std::string name;
    std::string title, author;
  } cases[] = {
      {"Лев Толстой - Война и мир.txt", "Война и мир", "Лев Толстой"},
      {"war_and_peace.fb2.zip", "war and peace", ""},
      {"notes", "notes", ""},
      {"A - B - C.TXT", "B - C", "A"},
  };
  // The first " - " alone divides author from title, so "A - B - C" leaves "B - C" as the title.
  // Endings match in either case, a double one such as ".fb2.zip" goes whole, and underscores
  // become spaces. The results are compared directly, as they are UTF-8 already.
  for (const auto& c : cases) {
    const tools::NamedBook book = tools::bookNamedBy(c.name, tools::bookFileEndings());
    EXPECT_EQ(book.title, c.title) << c.name;
    EXPECT_EQ(book.author, c.author) << c.name;
  }
}

}  // namespace
}  // namespace vexo
