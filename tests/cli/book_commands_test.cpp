#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace vexo {
namespace {

struct CommandRun {
  int status;
  std::string out;
  std::string errors;
};

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string fileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::readBytes(path);
  return {bytes.begin(), bytes.end()};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  test::writeBytes(path, {text.begin(), text.end()});
}

// The columns of a listed book: number, container, id, compressed size, text size; then the
// lines as printed.
struct ListedBook {
  std::string number, container, id, compressed, text, lines;
};

std::vector<ListedBook> listedBooks(const std::string& out) {
  std::vector<ListedBook> books;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ListedBook book;
    if (!(fields >> book.number >> book.container >> book.id >> book.compressed >> book.text)) break;
    std::getline(fields, book.lines);
    book.lines.erase(0, book.lines.find_first_not_of(' '));
    books.push_back(book);
  }
  return books;
}

class BookCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(library); }

  CommandRun vexobook(const std::string& arguments) const {
    const std::string command = quoted(VEXO_CLI_PATH) + " " + arguments + " >" + quoted(folder / "stdout.txt") +
                                " 2>" + quoted(folder / "stderr.txt");
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(folder / "stdout.txt"),
            fileText(folder / "stderr.txt")};
  }
  // Adds a book whose text is `text`; returns the run.
  CommandRun add(const std::string& container, const std::string& text, const std::string& options) const {
    writeText(folder / "book.txt", text);
    return vexobook("add " + quoted(library / container) + " " + quoted(folder / "book.txt") + " " + options);
  }

  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
};

// "Привет, мир" and "Ёж" in UTF-8 with LF line ends, as stored, and as extracted in UTF-8.
const std::string kRussianUtf8 =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80\n\xD0\x81\xD0\xB6\n";
const std::string kRussianStored = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r\xC5\xE6\r";
const std::string kRussianBack =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80\n\xD0\x95\xD0\xB6\n";
const std::string kMirUtf8 = "\xD0\x9C\xD0\xB8\xD1\x80";  // "Мир"

TEST_F(BookCommandsTest, AddedBooksAreListedAndExtractedInTheScansOrder) {
  ASSERT_EQ(add("120b.vbd", kRussianUtf8, "--id ru --line1 " + kMirUtf8).status, 0);
  const CommandRun added = add("1209.vbd", "One\r\nTwo\r\n", "--id en --line1 English --line4 last");
  ASSERT_EQ(added.status, 0) << added.errors;
  EXPECT_NE(added.out.find("added \"en\""), std::string::npos) << added.out;
  // Code page 1251 input: Ё (A8) becomes Е as in UTF-8.
  ASSERT_EQ(add("1209.vbd", "\xA8\xEB\xEA\xE0\n", "--id cp").status, 0);

  const CommandRun list = vexobook("list " + quoted(library));
  ASSERT_EQ(list.status, 0) << list.errors;
  const std::vector<ListedBook> books = listedBooks(list.out);
  ASSERT_EQ(books.size(), 3u) << list.out;
  const struct {
    const char* number;
    const char* container;
    const char* id;
    std::size_t textSize;
    std::string lines;
  } expected[] = {
      {"1", "1209.vbd", "en", 8, "English |  |  | last"},
      {"2", "1209.vbd", "cp", 5, "|  |  |"},
      {"3", "120b.vbd", "ru", kRussianStored.size(), kMirUtf8 + " |  |  |"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(books[i].number, expected[i].number);
    EXPECT_EQ(books[i].container, expected[i].container);
    EXPECT_EQ(books[i].id, expected[i].id);
    EXPECT_EQ(books[i].text, std::to_string(expected[i].textSize));
    EXPECT_EQ(books[i].lines, expected[i].lines);
  }
  EXPECT_NE(list.out.find("3 books\n"), std::string::npos);

  struct Extract {
    std::string options;
    std::string text;
  };
  const Extract extracts[] = {
      {"--number 1", "One\rTwo\r"},
      {"--number 2", "\xC5\xEB\xEA\xE0\r"},
      {"--id ru", kRussianStored},
      {"--id ru --utf8", kRussianBack},
      {"--number=3 --utf8", kRussianBack},
  };
  for (const Extract& e : extracts) {
    const CommandRun run = vexobook("extract " + quoted(library) + " " + e.options);
    EXPECT_EQ(run.status, 0) << e.options << ": " << run.errors;
    EXPECT_EQ(run.out, e.text) << e.options;
  }
  ASSERT_EQ(vexobook("extract " + quoted(library) + " --id en -o " + quoted(folder / "en.txt")).status, 0);
  EXPECT_EQ(fileText(folder / "en.txt"), "One\rTwo\r");
}

TEST_F(BookCommandsTest, ASingleContainerIsALibraryOfItsOwn) {
  ASSERT_EQ(add("1209.vbd", "first", "--id a").status, 0);
  ASSERT_EQ(add("books.vbd", "second", "--id b").status, 0);
  ASSERT_EQ(add("books.vbd", "third", "--id c").status, 0);
  const CommandRun list = vexobook("list " + quoted(library / "books.vbd"));
  ASSERT_EQ(list.status, 0) << list.errors;
  const std::vector<ListedBook> books = listedBooks(list.out);
  ASSERT_EQ(books.size(), 2u) << list.out;
  EXPECT_EQ(books[0].id, "b");
  EXPECT_EQ(books[1].id, "c");
  EXPECT_EQ(books[1].container, "books.vbd");
  EXPECT_EQ(vexobook("extract " + quoted(library / "books.vbd") + " --number 2").out, "third");
  // The folder itself sees only the numbered container.
  EXPECT_EQ(listedBooks(vexobook("list " + quoted(library)).out).size(), 1u);
}

TEST_F(BookCommandsTest, BadInputIsReportedAndChangesNothing) {
  ASSERT_EQ(add("1209.vbd", "kept", "--id kept").status, 0);
  const std::vector<std::uint8_t> before = test::readBytes(library / "1209.vbd");
  writeText(folder / "foreign.vbd", "not a container");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const std::string book = quoted(folder / "book.txt");
  const std::string container = quoted(library / "1209.vbd");
  const std::string twentyOne(21, 'x');
  // Ten Cyrillic letters are ten bytes in code page 1251, twenty in UTF-8.
  std::string tenLetters;
  for (int i = 0; i < 10; ++i) tenLetters += "\xD0\xAF";
  const Case cases[] = {
      {"add " + container + " " + book + " --id " + tenLetters, 1, "id is 10 bytes long"},
      {"add " + container + " " + book + " --id ok --line2 " + twentyOne, 1, "line2 is 21 bytes long"},
      {"add " + container + " " + book + " --id ok --line3 '\xC2\xAB'", 1, "line3 holds characters"},
      {"add " + container + " " + book + " --id ok --line1 \"$(printf '\\377')\"", 1, "line1 is not valid UTF-8"},
      {"add " + container + " " + book, 2, "--id is required"},
      {"add " + container + " --id ok", 2, "expected CONTAINER and BOOK"},
      {"add " + container + " " + quoted(folder / "missing.txt") + " --id ok", 1, "cannot read"},
      {"add " + quoted(folder / "foreign.vbd") + " " + book + " --id ok", 1, "is not a book container"},
      {"list " + quoted(folder / "nowhere"), 1, "does not exist"},
      {"list " + quoted(folder / "foreign.vbd"), 1, "is not a book container"},
      {"list", 2, "expected one DIR or CONTAINER"},
      {"extract " + container, 2, "give either --number or --id"},
      {"extract " + container + " --number 1 --id kept", 2, "give either --number or --id"},
      {"extract " + container + " --number 0", 2, "from 1"},
      {"extract " + container + " --number 1x", 2, "from 1"},
      {"extract " + container + " --number 2", 1, "there is no book 2"},
      {"extract " + container + " --id other", 1, "no book has the id 'other'"},
      {"extract " + container + " --id abcdefghij", 1, "id is 10 bytes long"},
  };
  writeText(folder / "book.txt", "text");
  for (const Case& c : cases) {
    const CommandRun run = vexobook(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.arguments << "\n" << run.errors;
  }
  EXPECT_EQ(test::readBytes(library / "1209.vbd"), before);
  EXPECT_EQ(fileText(folder / "foreign.vbd"), "not a container");
}

TEST_F(BookCommandsTest, UnmappableTextIsReplacedAndReported) {
  const CommandRun run = add("1209.vbd", "\xC2\xAB" "a\xC2\xBB \xE2\x80\x94 \xE2\x80\x94", "--id q");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("U+2014"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("(2 times)"), std::string::npos) << run.errors;
  EXPECT_EQ(vexobook("extract " + quoted(library) + " --id q").out, "?a? ? ?");
}

TEST_F(BookCommandsTest, EveryCommandExplainsItself) {
  for (const char* command : {"add", "list", "extract"}) {
    const CommandRun run = vexobook(std::string(command) + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out.rfind(std::string("usage: vexobook ") + command, 0), 0u) << run.out;
  }
}

}  // namespace
}  // namespace vexo
