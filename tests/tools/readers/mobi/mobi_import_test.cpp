/*
 * Reads whole MOBI, KF8 and Palm DOC books from the fixtures and checks their text, metadata,
 * notes, chapter starts and, for damaged copies, the error message. readBook() runs readMobi with
 * a writer that collects the text and keeps it in two forms, one for searching and one for
 * offsets. Damaged books are made by altering a copy of a good fixture at places found with
 * recordStarts(). The last tests cover how a file is recognised, by its first bytes and by its
 * name.
 */
#include "tools/readers/mobi/mobi_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tests/support/temp_folder.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/mobi";

struct Read {
  std::string text;  // UTF-8, lines ended by '\n'
  // The text as written, in code page 1251 with '\r' line ends. Chapter starts are byte offsets
  // into this form; they would not fit the UTF-8 one, where a Cyrillic letter takes two bytes.
  std::string deviceText;
  tools::BookReading reading;
};

Read readBook(const std::filesystem::path& path) {
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); },
      tools::ParagraphStyle::None);
  tools::BookReading reading = tools::readMobi({path, {}}, {}, writer, nullptr);
  std::string utf8 = common::utf8FromCp1251(text);
  for (char& c : utf8) {
    if (c == '\r') c = '\n';
  }
  return {utf8, text, std::move(reading)};
}

// Returns an empty string for a book that reads without an ImportError, in which no expected
// message can be found.
std::string failure(const std::filesystem::path& path) {
  try {
    readBook(path);
  } catch (const tools::ImportError& error) {
    return error.what();
  }
  return "";
}

std::vector<std::string> authorsOf(const tools::BookDescription& description) {
  std::vector<std::string> names;
  for (const tools::AuthorName& author : description.authors) names.push_back(author.nickname);
  return names;
}

// A Palm database's records, by where each begins.
std::vector<std::uint32_t> recordStarts(const std::vector<std::uint8_t>& book) {
  // The count is a big-endian 16-bit number at byte 76, so bytes 1 and 2 mean 258 records. The
  // table follows at byte 78. The book must hold its whole header and table, as the bounds are not
  // checked here.
  const auto count = static_cast<std::size_t>((book[76] << 8) | book[77]);
  std::vector<std::uint32_t> starts;
  for (std::size_t i = 0; i < count; ++i) {
    // Entries are 8 bytes long and the first four give the record's start, high byte first. The
    // entry of record 1 thus begins at byte 86.
    const std::uint8_t* entry = book.data() + 78 + 8 * i;
    starts.push_back((entry[0] << 24) | (entry[1] << 16) | (entry[2] << 8) | entry[3]);
  }
  return starts;
}

const std::string kZimovka = "Зимовка на мысе Тихом";
const std::vector<std::string> kZimovkaAuthors = {"Анна Петровна Снегирёва", "Илья Ильф"};
const std::vector<std::string> kWinterAuthors = {"Mary Shelley", "Percy Shelley"};

TEST(MobiImport, ReadsTheTextMetadataAndNotesOfEachKindOfBook) {
  // These are fragments to be met in this order, not the whole text, so whatever stands between
  // them is not compared.
  const std::vector<std::string> zimovkaText = {
      "Глава первая\n",
      "сидела в избе.[1] Начальник записывал в журнал погоду.\n",
      "- Первый пункт списка\n- Второй пункт списка\n",
      "Январь тридцать\n",
      "Глава вторая\n",
      "Весной пришел пароход.\n",
      "Примечания\n",
      "[1] Изба стояла на самом берегу.",
  };
  const std::vector<std::string> winterText = {
      "Chapter One\n",
      "for the third day.[1] The captain wrote the weather down.\n",
      "The ice is deep,\nthe night is long.\n",
      "Chapter Two\n",
      "In spring the steamer came.[2]\n",
  };
  // The MOBI edition of the same book has its notes gathered at the end, so its fragments are the
  // chapters' plus the heading and both notes.
  std::vector<std::string> winterWithNotes = winterText;
  winterWithNotes.insert(winterWithNotes.end(), {"Примечания\n", "The hut stood on the very shore.",
                                                 "It was the Taimyr."});
  const struct {
    const char* file;
    std::string how;
    std::string title;
    std::vector<std::string> authors;
    std::string year;
    std::uint64_t notes;
    std::vector<std::string> inOrder;
  } cases[] = {
      {"zimovka.mobi", "MOBI", kZimovka, kZimovkaAuthors, "1931", 1, zimovkaText},
      {"zimovka.azw3", "KF8 (AZW3)", kZimovka, kZimovkaAuthors, "1931", 1, zimovkaText},
      // calibre gives the day of the conversion as the date of a book without one.
      {"winter.mobi", "MOBI", "A Winter at Cape Quiet", kWinterAuthors, "", 2, winterWithNotes},
      // Its notes are parts of their own that the markers link to the starts of, as chapters are.
      {"winter.azw3", "KF8 (AZW3)", "A Winter at Cape Quiet", kWinterAuthors, "", 0, winterText},
      {"winter-hybrid.mobi", "KF8 (AZW3)", "A Winter at Cape Quiet", kWinterAuthors, "", 0,
       winterText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Read read = readBook(kFixtures / c.file);
    EXPECT_EQ(read.reading.how, c.how);
    EXPECT_EQ(read.reading.description.title, c.title);
    EXPECT_EQ(authorsOf(read.reading.description), c.authors);
    EXPECT_EQ(read.reading.description.date, c.year);
    EXPECT_EQ(read.reading.notes, c.notes);
    // The search resumes behind the last fragment found, so a fragment that occurs only earlier in
    // the text counts as missing.
    std::size_t at = 0;
    for (const std::string& piece : c.inOrder) {
      const std::size_t found = read.text.find(piece, at);
      // A missing fragment ends the whole test, later books included, since the position after it
      // would mean nothing.
      ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << piece << "\n"
                                          << read.text;
      at = found + piece.size();
    }
    // The publisher is no author, and a note kept stands only among the notes.
    EXPECT_EQ(read.text.find("издательство"), std::string::npos);
    // A book counted as having no notes has no notes section to compare positions with.
    if (c.notes == 0) continue;
    const std::size_t notes = read.text.find("Примечания");
    for (const std::string note : {"Изба стояла", "The hut stood"}) {
      // The first occurrence is enough: if it lies behind the heading, so do all others. Each note
      // belongs to one of the two books, so not finding it is fine here.
      const std::size_t found = read.text.find(note);
      EXPECT_TRUE(found == std::string::npos || found > notes) << read.text;
    }
  }
}

TEST(MobiImport, MarksAChapterAtEachPageBreakOrPart) {
  for (const char* file : {"zimovka.mobi", "zimovka.azw3"}) {
    SCOPED_TRACE(file);
    const Read read = readBook(kFixtures / file);
    std::vector<std::string> starts;
    const std::string& text = read.deviceText;
    // The line at each start is cut out up to its '\r'. If none follows, the length computed from
    // npos is still large enough to reach the end of the text.
    for (const std::uint64_t start : read.reading.chapterStarts)
      starts.push_back(common::utf8FromCp1251(text.substr(start, text.find('\r', start) - start)));
    // Other chapter starts may be present as well; the two titles just have to be among them.
    EXPECT_NE(std::find(starts.begin(), starts.end(), "Глава первая"), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), "Глава вторая"), starts.end());
  }
}

TEST(MobiImport, ReadsAPalmDocTextAsPlainText) {
  const Read read = readBook(kFixtures / "zimovka.pdb");
  EXPECT_EQ(read.reading.how, "Palm DOC text in code page 1251");
  EXPECT_NE(read.text.find("Ветер дул с моря третьи сутки"), std::string::npos) << read.text;
}

// Record 0 begins with the text's compression (2 bytes), its length, its records' count and size,
// and its encryption (2 bytes at 12).
TEST(MobiImport, RefusesEncryptedAndDamagedBooksSayingWhatIsWrong) {
  test::TempFolder folder;
  // The record starts are taken from the intact copy before the change is made, so a change may
  // cut or overwrite the table and still aim correctly. Each copy gets its own name because the
  // messages begin with the file's name.
  const auto changed = [&folder](const char* file, const std::string& name, const auto& change) {
    std::vector<std::uint8_t> book = test::readBytes(kFixtures / file);
    change(book, recordStarts(book));
    const std::filesystem::path path = folder / name;
    test::writeBytes(path, book);
    return path;
  };
  using Starts = std::vector<std::uint32_t>;
  const auto encrypted = [](std::vector<std::uint8_t>& book, const Starts& starts) {
    // Byte 13 is the low half of the big-endian encryption field, which makes the book declare
    // itself encrypted.
    book[starts[0] + 13] = 2;
  };
  // Like the other makers below, this returns a change with its numbers bound in. Cutting at 70
  // leaves less than the 78 bytes of the header. Cutting at 100 leaves the header and 22 bytes of
  // table, two entries and a part of the third.
  const auto cutAt = [](std::size_t size) {
    return [size](std::vector<std::uint8_t>& book, const Starts&) { book.resize(size); };
  };
  const auto cutBeforeEnd = [](std::size_t bytes) {
    return [bytes](std::vector<std::uint8_t>& book, const Starts&) {
      book.resize(book.size() - bytes);
    };
  };
  const auto cutIn = [](std::size_t record) {
    return [record](std::vector<std::uint8_t>& book, const Starts& starts) {
      // Ten bytes of the record remain, so its start is still inside the file and the cut has to
      // be noticed from its length.
      book.resize(starts[record] + 10);
    };
  };
  // Fills a range of record 0 with a fixed pattern, the same on each run. The range 16 to 120
  // spares the fields described above and destroys the MOBI header that follows them.
  const auto scrambled = [](std::size_t from, std::size_t to) {
    return [from, to](std::vector<std::uint8_t>& book, const Starts& starts) {
      for (std::size_t i = starts[0] + from; i < starts[0] + to; ++i)
        book[i] = static_cast<std::uint8_t>(i * 37 + 11);
    };
  };
  // Overwrites record 1, the first with text, and nothing else. The headers still read well, so
  // the damage must come to light while the text is unpacked.
  const auto textScrambled = [](std::vector<std::uint8_t>& book, const Starts& starts) {
    for (std::size_t i = starts[1]; i < starts[2]; ++i)
      book[i] = static_cast<std::uint8_t>(i * 37 + 11);
  };
  const auto recordBeyondEnd = [](std::vector<std::uint8_t>& book, const Starts&) {
    // This is the top byte of record 1's start, moving it to about 2 GB, far past the end of the
    // file.
    book[78 + 8] = 0x7F;
  };
  const auto recordsOutOfOrder = [](std::vector<std::uint8_t>& book, const Starts&) {
    // Clearing the two low bytes rounds record 2's start down to a multiple of 65536, which puts
    // it before record 1.
    book[78 + 8 * 2 + 2] = 0;
    book[78 + 8 * 2 + 3] = 0;
  };
  const auto manyTextRecords = [](std::vector<std::uint8_t>& book, const Starts& starts) {
    // The record count at byte 8 becomes 65535. With 4096 bytes to a record that makes just under
    // 256 MiB, which the message gives as 255.
    book[starts[0] + 8] = 0xFF;
    book[starts[0] + 9] = 0xFF;
  };
  const struct {
    std::filesystem::path path;
    std::string says;
  } cases[] = {
      {changed("zimovka.mobi", "drm.mobi", encrypted), "drm.mobi is encrypted (DRM): "},
      {changed("zimovka.azw3", "drm.azw3", encrypted), "drm.azw3 is encrypted (DRM): "},
      {changed("zimovka.mobi", "short.mobi", cutAt(70)),
       "short.mobi is not a Mobipocket book: it is 70 bytes long"},
      {changed("zimovka.mobi", "table.mobi", cutAt(100)),
       "table.mobi is a damaged Mobipocket book: its table of records is cut short"},
      {changed("zimovka.azw3", "header.azw3", cutIn(0)),
       "header.azw3 is a damaged Mobipocket book: it is cut short, its record "},
      {changed("zimovka.mobi", "text.mobi", cutIn(2)),
       "text.mobi is a damaged Mobipocket book: it is cut short, its record "},
      {changed("zimovka.azw3", "end.azw3", cutBeforeEnd(200)),
       "end.azw3 is a damaged Mobipocket book: it is cut short, its record "},
      {changed("zimovka.mobi", "mobi.mobi", scrambled(16, 120)),
       "mobi.mobi is a damaged Mobipocket book: its first record holds no MOBI header"},
      {changed("zimovka.azw3", "words.azw3", textScrambled),
       "words.azw3 is a damaged Mobipocket book: its records are damaged or cut short"},
      {changed("zimovka.mobi", "beyond.mobi", recordBeyondEnd),
       "beyond.mobi is a damaged Mobipocket book: it is cut short, its record 1 starting past its "
       "end"},
      {changed("zimovka.azw3", "order.azw3", recordsOutOfOrder),
       "order.azw3 is a damaged Mobipocket book: its record 2 starts before the one ahead of it"},
      {changed("zimovka.mobi", "bomb.mobi", manyTextRecords),
       "bomb.mobi would unpack its text to 255 MiB, more than the 64 MiB a book may have"},
      {[&folder] {
         // These 8 bytes are fewer than the 70 refused above for their length, so the Topaz
         // signature has to be looked at before the size is.
         const std::filesystem::path topaz = folder / "topaz.azw";
         test::writeBytes(topaz, {'T', 'P', 'Z', '0', 0, 0, 0, 0});
         return topaz;
       }(),
       "topaz.azw is a Topaz book (Kindle), a format of page images and glyphs that is not read"},
      {kFixtures / "winter-ereader.pdb",
       "winter-ereader.pdb is an eReader book, not a Mobipocket book, and is not read; convert it "
       "to EPUB first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    const std::string message = failure(c.path);
    // Only a part of the message is compared, since some go on with details such as a record's
    // number.
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST(MobiImport, HandsAPrintReplicaBooksPdfToThePdfReader) {
  const Read book = readBook(kFixtures / "winter-replica.azw4");
  EXPECT_NE(book.text.find("A page of a Print Replica book"), std::string::npos) << book.text;
}

TEST(MobiImport, TellsItsBooksByTheirPalmDatabaseTypeAndCreator) {
  // Builds a bare 78-byte header of zeros with the type and creator at bytes 60 to 67.
  const auto header = [](std::string_view typeAndCreator) {
    std::string start(78, '\0');
    start.replace(60, 8, typeAndCreator);
    return start;
  };
  // The header cut to 70 bytes still holds the full BOOKMOBI and is turned down all the same, so
  // the length matters too. In the HTML case the word stands at byte 12 instead of 60 and means
  // nothing.
  const struct {
    std::string start;
    tools::Recognition recognition;
  } cases[] = {
      {header("BOOKMOBI"), tools::Recognition::Certain},
      {header("TEXtREAd"), tools::Recognition::Certain},
      {header("PNRdPPrs"), tools::Recognition::No},
      {header("BOOKMOBI").substr(0, 70), tools::Recognition::No},
      {"<html><body>BOOKMOBI</body></html>", tools::Recognition::No},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::recogniseMobi(c.start), c.recognition) << c.start;
}

TEST(MobiImport, IsReadByWhatItHoldsWhateverItsName) {
  test::TempFolder folder;
  const std::filesystem::path misnamed = folder / "book.txt";
  // A real book under a .txt name: its content has to outweigh the extension.
  std::filesystem::copy_file(kFixtures / "zimovka.azw3", misnamed);
  EXPECT_EQ(tools::bookFormatOf(misnamed), tools::BookFormat::Mobi);
  for (const char* name : {"a.mobi", "a.AZW", "a.azw3", "a.prc", "a.pdb"}) {
    const std::filesystem::path path = folder / name;
    // One byte can hold no header, so here the extension alone decides, and a.AZW shows that its
    // case does not matter.
    test::writeBytes(path, {'x'});
    EXPECT_EQ(tools::bookFormatOf(path), tools::BookFormat::Mobi) << name;
  }
}

}  // namespace
}  // namespace vexo
