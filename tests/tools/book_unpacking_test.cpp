// Books in zip archives and compressed whole, as people pass them around: each is unpacked and
// read as the book inside, and a damaged file or an archive bomb is refused.
#include <gtest/gtest.h>

#include <string>

#include "common/cp1251.h"
#include "tests/support/temp_folder.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

const std::filesystem::path kArchives =
    std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/archives";

class BookUnpacking : public ::testing::Test {
 protected:
  // The book's device text in UTF-8, or the message of the ImportError it raised.
  std::string imported(const std::filesystem::path& file, tools::ImportedBook* book = nullptr) {
    try {
      tools::ReaderOptions options;
      options.paragraphs = tools::ParagraphStyle::None;
      const tools::ImportedBook result = tools::importBook(file, options, folder / "text", nullptr);
      if (book) *book = result;
      const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
      return common::utf8FromCp1251(std::string(text.begin(), text.end()));
    } catch (const tools::ImportError& error) {
      return std::string("error: ") + error.what();
    }
  }

  test::TempFolder folder;
};

TEST_F(BookUnpacking, EachPackingOfEachFormatIsReadAsTheBookInside) {
  const std::string text = "Анна Снегирёва - Сад.txt";
  const struct {
    std::string file;
    std::string how;    // the start of add's line
    std::string words;  // in the text
    std::string title;
  } cases[] = {
      {text + ".gz", "KOI8-R text in a gzip file", "о саде, где цвели яблони", "Сад"},
      {text + ".bz2", "KOI8-R text in a bzip2 file", "о саде, где цвели яблони", "Сад"},
      {text + ".xz", "KOI8-R text in an xz file", "о саде, где цвели яблони", "Сад"},
      {text + ".zip", "KOI8-R text in a zip archive", "о саде, где цвели яблони", "Сад"},
      {"book.fb2.zip", "FB2 in a zip archive", "Лед тронулся ранней весной.", "Льдина"},
      {"book.fb2.gz", "FB2 in a gzip file", "Лед тронулся ранней весной.", "Льдина"},
      {"page.html.zip", "HTML in UTF-8, as declared, in a zip archive", "Зимовка - это долго.",
       "Зимовка"},
      {"page.html.xz", "HTML in UTF-8, as declared, in an xz file", "Зимовка - это долго.",
       "Зимовка"},
      {"lake.epub.zip", "EPUB 3 in a zip archive", "На берегу озера стоял дом.", "Озеро"},
      {"lake.epub.bz2", "EPUB 3 in a bzip2 file", "На берегу озера стоял дом.", "Озеро"},
      // Streams one after another unpack to their texts joined.
      {"two-streams.txt.gz", "UTF-8 text in a gzip file", "Первая половина.\rВторая половина.",
       "two-streams"},
      // A text beside the book is its readme.
      {"with-readme.zip", "FB2 in a zip archive", "Лед тронулся ранней весной.", "Льдина"},
  };
  for (const auto& c : cases) {
    tools::ImportedBook book;
    const std::string result = imported(kArchives / c.file, &book);
    EXPECT_NE(result.find(c.words), std::string::npos) << c.file << ": " << result;
    EXPECT_EQ(book.how.substr(0, c.how.size()), c.how) << c.file;
    EXPECT_EQ(common::utf8FromCp1251(book.caption.title), c.title) << c.file;
    // The book was unpacked beside the text file, and is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << c.file;
  }
}

TEST_F(BookUnpacking, DamagedFilesBombsAndArchivesOfNoOneBookAreRefused) {
  const struct {
    std::string file;
    std::string message;  // after the file's name
  } cases[] = {
      {"cut.txt.gz", " is cut short; get a whole copy of it"},
      {"cut.txt.xz", " is cut short; get a whole copy of it"},
      {"corrupt.txt.gz", " is damaged (invalid "},
      {"corrupt.txt.bz2", " is damaged (bad bzip2 data); get a whole copy of it"},
      {"corrupt.txt.xz", " is damaged (bad xz data); get a whole copy of it"},
      {"bomb.txt.gz",
       " unpacks more than 200 to one, which no book does: it looks like an "
       "archive bomb"},
      {"bomb.txt.xz", " unpacks more than 200 to one"},
      {"bomb.zip", " packs spaces.txt more than 200 to one, which no book does"},
      {"two-books.zip",
       " holds 2 books (book.fb2, page.html); unpack it and add them, or the folder they are in"},
      {"no-book.zip", " holds no book add reads, only cover.jpg; unpack it and add the book"},
      {"twice.txt.zip.gz",
       " (twice.txt.zip) is a zip archive within a gzip file; unpack them both first"},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = kArchives / c.file;
    const std::string result = imported(file);
    EXPECT_EQ(result.rfind("error: " + file.string() + c.message, 0), 0u) << result;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
              std::filesystem::exists(folder / "text") ? 1 : 0)
        << c.file;
  }
}

// What a reader says of the book names it as the user knows it, never by its scratch file.
TEST_F(BookUnpacking, AReaderRefusingTheBookInsideNamesTheArchiveAndTheBook) {
  test::TempFolder books;
  const std::filesystem::path packed = books / "broken.fb2.gz";
  {
    std::ofstream out(folder / "broken.fb2", std::ios::binary);
    out << "<?xml version=\"1.0\"?><FictionBook><body><p>a</section></body></FictionBook>";
  }
  ASSERT_EQ(
      std::system(("gzip -c " + (folder / "broken.fb2").string() + " >" + packed.string()).c_str()),
      0);
  std::filesystem::remove(folder / "broken.fb2");
  const std::string result = imported(packed);
  EXPECT_EQ(result.rfind("error: " + packed.string() + " (broken.fb2) is not well-formed XML", 0),
            0u)
      << result;
  EXPECT_EQ(result.find(".unpacked"), std::string::npos) << result;
}

}  // namespace
}  // namespace vexo
