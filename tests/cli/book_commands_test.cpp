/*
 * Runs the vexobook command-line tool as a child process on a temporary library folder and judges
 * it by its exit status, its two output streams and the files it leaves. A fixture makes a fresh
 * library for each test, and its helpers write a book file, add it and extract it again. Listings
 * are parsed back into columns, and a byte-for-byte snapshot of the library taken before a failing
 * command is compared with one taken after it. Damaged or unusual containers are built by hand
 * from record bytes, so those tests depend on the exact record layout. Previews are compared with
 * the simulated handheld's own screen.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/little_endian.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/png.h"
#include "sim/front_ends/script.h"
#include "tests/support/command_run.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/library_builder.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/library/container_index.h"

namespace vexo {
namespace {

using test::CommandRun;
using test::fileText;
using test::quoted;

// The bytes go out as given, with no change of encoding or line ends, so a caller can pass text in
// whatever encoding the test needs.
void writeText(const std::filesystem::path& path, const std::string& text) {
  test::writeBytes(path, {text.begin(), text.end()});
}

// Maps file name to contents. A sorted map makes two snapshots equal whatever order the directory
// is read in, and a leftover or missing file shows up as a difference just as changed bytes do. It
// does not descend, so the folder has to hold plain files.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test::readBytes(entry.path());
  }
  return files;
}

// The columns of a listed book: number, container, id, compressed size, text size, pages; then
// the lines as printed.
struct ListedBook {
  // The columns stay strings as printed, so a test compares what the user sees and not a parsed
  // number.
  std::string number, container, id, compressed, text, pages, lines;
};

// Reads the table that `list` prints. The first six columns are split at white space, so this
// works for ids without spaces; the four screen lines may hold spaces and are taken as one string.
std::vector<ListedBook> listedBooks(const std::string& out) {
  std::vector<ListedBook> books;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ListedBook book;
    // The closing total ends the loop: "3 books" yields two fields where six are wanted, so the
    // extraction fails and nothing is pushed for it.
    if (!(fields >> book.number >> book.container >> book.id >> book.compressed >> book.text >>
          book.pages))
      break;
    std::getline(fields, book.lines);
    // Drops the padding before the last column. If the rest were blank, find_first_not_of would
    // give npos and the erase would empty the string.
    book.lines.erase(0, book.lines.find_first_not_of(' '));
    books.push_back(book);
  }
  return books;
}

// A small FB2 book of our own.
std::string fb2Book(const std::string& encoding, const std::string& title,
                    const std::string& body) {
  // The encoding is just declared here; the bytes returned are UTF-8, so a caller that names
  // another encoding must convert the whole result itself. An empty encoding leaves the attribute
  // out. The author and the series are fixed, and the listing tests expect them back as "Анна
  // Снегирева" and "Север #3".
  std::string declaration = "<?xml version=\"1.0\"";
  if (!encoding.empty()) declaration += " encoding=\"" + encoding + "\"";
  return declaration +
         "?>\n<FictionBook "
         "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
         "<author><first-name>Анна</first-name><last-name>Снегирёва</last-name></"
         "author><book-title>" +
         title +
         "</book-title><sequence name=\"Север\" number=\"3\"/></title-info></description><body>" +
         body + "</body></FictionBook>";
}

// Writes an archive of one entry, replacing an existing file. It returns nothing because the
// ASSERT macros leave the function with a plain return.
void writeZip(const std::filesystem::path& path, const std::string& entry,
              const std::string& contents) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  // The final 0 tells libzip not to take over the buffer. The data is read when the archive is
  // closed, so `contents` has to live until zip_close has returned.
  zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
  ASSERT_GE(zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(archive), 0);
}

// Gives each test an empty library folder inside a temporary one. Input files go beside the
// library, not into it, so that listings and snapshots see just what the tool put there.
class BookCommandsTest : public ::testing::Test {
 protected:
  // The tool refuses a library folder that does not exist, as the bad input table checks, so the
  // folder has to be made first.
  void SetUp() override { std::filesystem::create_directory(library); }

  // The whole command is a shell line. `arguments` is passed on unquoted, so callers quote their
  // paths, and one case uses a shell substitution on purpose. `shellPrefix` stands before the
  // command and can set a variable for it or a limit on the shell that starts it.
  CommandRun vexobook(const std::string& arguments, const std::string& shellPrefix = "") const {
    return test::runCommandLine(shellPrefix + quoted(VEXO_CLI_PATH) + " " + arguments,
                                folder.path(), false);
  }
  // Adds a book whose file holds `text`; returns the run.
  CommandRun add(const std::string& target, const std::string& text, const std::string& options,
                 const std::string& name = "book.txt") const {
    // Overwrites the file of an earlier call with the same name, which is harmless because the
    // tool has finished with it by then. An empty `target` makes the path the library folder
    // itself and leaves the choice of container to the tool; a name such as "1209.vbd" picks the
    // container.
    writeText(folder / name, text);
    return vexobook("add " + quoted(library / target) + " " + quoted(folder / name) + " " +
                    options);
  }
  // Uses EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
  // After a failure the caller still gets whatever was printed.
  std::string extracted(const std::string& options) const {
    const CommandRun run = vexobook("extract " + quoted(library) + " " + options);
    EXPECT_EQ(run.status, 0) << options << ": " << run.errors;
    return run.out;
  }

  // `library` is initialised from `folder`, and members are initialised in the order they are
  // declared, so `folder` has to stay first.
  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
};

// "Привет, мир" and "Ёж" in UTF-8 with LF line ends, as stored, and as extracted in UTF-8, where
// the last line is ended too.
const std::string kRussianUtf8 = "Привет, мир\nЁж\n";
// What shaping leaves of the text above: a carriage return between lines, no line end after the
// last one, and Ё turned into Е. That is 11 + 1 + 2 = 14 bytes, the text size the listing must
// show.
const std::string kRussianStored = test::cp1251("Привет, мир\rЕж");
const std::string kRussianBack = "Привет, мир\nЕж\n";

// Numbers follow the container's name and then the place within it, not the order of adding. "ru"
// goes in first but into 120b.vbd, so it is listed third, after the two books of 1209.vbd.
TEST_F(BookCommandsTest, AddedBooksAreListedAndExtractedInTheScansOrder) {
  ASSERT_EQ(add("120b.vbd", kRussianUtf8, "--id ru --line1 Мир").status, 0);
  const CommandRun added =
      add("1209.vbd", "One\r\nTwo\r\n", "--id en --line1 English --line4 last");
  ASSERT_EQ(added.status, 0) << added.errors;
  EXPECT_NE(added.out.find("added \"en\" to 1209.vbd as book 1"), std::string::npos) << added.out;
  // With no title option the first line comes from the file name, so this book is listed as
  // "book".
  ASSERT_EQ(add("1209.vbd", "\xA8\xEB\xEA\xE0\n", "--id cp").status,
            0);  // "Ёлка" in code page 1251

  const CommandRun list = vexobook("list " + quoted(library));
  ASSERT_EQ(list.status, 0) << list.errors;
  const std::vector<ListedBook> books = listedBooks(list.out);
  ASSERT_EQ(books.size(), 3u) << list.out;
  // Text sizes are those of the stored form: "One\r\nTwo\r\n" becomes "One\rTwo", which is 3 + 1 +
  // 3 = 7 bytes.
  const struct {
    const char* number;
    const char* container;
    const char* id;
    std::size_t textSize;
    std::string lines;
  } expected[] = {
      {"1", "1209.vbd", "en", 7, "English |  |  | last"},
      {"2", "1209.vbd", "cp", 4, "book |  |  |"},
      {"3", "120b.vbd", "ru", kRussianStored.size(), "Мир |  |  |"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(books[i].number, expected[i].number);
    EXPECT_EQ(books[i].container, expected[i].container);
    EXPECT_EQ(books[i].id, expected[i].id);
    EXPECT_EQ(books[i].text, std::to_string(expected[i].textSize));
    EXPECT_EQ(books[i].pages, "1");
    EXPECT_EQ(books[i].lines, expected[i].lines);
  }
  EXPECT_NE(list.out.find("3 books\n"), std::string::npos);

  // Without --utf8 the stored bytes come out untouched, carriage returns included and no end after
  // the last line. With --utf8 they are converted, get LF line ends and are ended by one.
  const struct {
    std::string options;
    std::string text;
  } extracts[] = {
      {"--number 1", "One\rTwo"},          {"--number 2", test::cp1251("Елка")},
      {"--id ru", kRussianStored},         {"--id ru --utf8", kRussianBack},
      {"--number=3 --utf8", kRussianBack},
  };
  for (const auto& e : extracts) EXPECT_EQ(extracted(e.options), e.text) << e.options;
  // Writing to a file with -o must give the same bytes as standard output does.
  ASSERT_EQ(
      vexobook("extract " + quoted(library) + " --id en -o " + quoted(folder / "en.txt")).status,
      0);
  EXPECT_EQ(fileText(folder / "en.txt"), "One\rTwo");
}

// Whatever the encoding or wrapping, the same text must be stored. Each case replaces the book
// with the id x, so the extraction that follows can only show the input just added.
TEST_F(BookCommandsTest, EveryInputComesBackAsItsShapedText) {
  // Has one of each thing that shaping changes: angle quotes, ё, a long dash, an ellipsis, a tab
  // and a run of spaces. The tab and the three spaces each come back as a single space.
  const std::u32string text = U"«Ёлка» — в лесу…\nРодилась\tёлочка,   в лесу она росла.\n";
  const std::string shaped = "\"Елка\" - в лесу...\nРодилась елочка, в лесу она росла.";
  const std::string body =
      "<section><title><p>Ёлка</p></title><p>«Родилась» — ёлочка…</p></section>";
  // The section title becomes a paragraph of its own, followed by an empty line.
  const std::string fb2Shaped = "Елка\n\n\"Родилась\" - елочка...";
  // Leaves out the angle quotes, the long dash and the ellipsis of `text`, because KOI8-R, code
  // page 866 and ISO-8859-5 have no codes for them.
  const std::u32string fir = U"Ёлка в лесу родилась, в лесу она росла. Зимой и летом стройная.";
  const std::string firShaped = "Елка в лесу родилась, в лесу она росла. Зимой и летом стройная.";
  const struct {
    const char* name;
    std::string file;
    std::string bytes;
    std::string shaped;
  } cases[] = {
      {"UTF-8", "a.txt", test::utf8Of(text), shaped},
      {"UTF-8 with a byte order mark", "b.txt", "\xEF\xBB\xBF" + test::utf8Of(text), shaped},
      {"UTF-16LE", "c.txt", test::utf16Of(text, false, true), shaped},
      {"UTF-16BE", "d.txt", test::utf16Of(text, true, true), shaped},
      {"code page 1251", "e.txt", test::cp1251(test::utf8Of(text)), shaped},
      {"KOI8-R", "f.txt", test::koi8rOf(fir), firShaped},
      {"code page 866", "f1.txt", test::encodedIn("CP866", fir), firShaped},
      {"ISO-8859-5", "f2.txt", test::encodedIn("ISO-8859-5", fir), firShaped},
      {"Mac Cyrillic", "f3.txt", test::encodedIn("MAC-CYRILLIC", fir), firShaped},
      {"code page 1252", "f4.txt",
       test::encodedIn("CP1252", U"Müller aß Crème brûlée à la café, “où êtes-vous?” Ça coûte."),
       "Muller ass Creme brulee a la cafe, \"ou etes-vous?\" Ca coute."},
      {"FB2 in UTF-8", "g.fb2", fb2Book("UTF-8", "Ёлка", body), fb2Shaped},
      {"FB2 declaring nothing", "h.fb2", fb2Book("", "Ёлка", body), fb2Shaped},
      {"FB2 in windows-1251", "i.fb2", test::cp1251(fb2Book("windows-1251", "Ёлка", body)),
       fb2Shaped},
  };
  // The book's name in the table is used in the failure messages, and a failed add stops the test,
  // since the extraction would then show the previous case's text.
  for (const auto& c : cases) {
    writeText(folder / c.file, c.bytes);
    const CommandRun run =
        vexobook("add " + quoted(library) + " " + quoted(folder / c.file) + " --id x --replace");
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
    EXPECT_EQ(extracted("--id x --utf8"), c.shaped + "\n") << c.name;
  }
  // An FB2 book inside a zip archive has to give the same text as the bare file.
  writeZip(folder / "j.fb2.zip", "book.fb2", fb2Book("UTF-8", "Ёлка", body));
  ASSERT_EQ(vexobook("add -q " + quoted(library) + " " + quoted(folder / "j.fb2.zip") +
                     " --id x --replace")
                .status,
            0);
  EXPECT_EQ(extracted("--id x --utf8"), fb2Shaped + "\n");
}

// Lowercase without я is the same bytes in code page 1251 and Mac Cyrillic.
TEST_F(BookCommandsTest, AGuessedEncodingNamesTheRunnerUpAndCanBeForced) {
  // Since the bytes read the same in both encodings, the tool can only guess. It still adds the
  // book with status 0 and tells the user on the error stream which option would overrule it.
  writeText(folder / "short.txt", test::encodedIn("CP1251", U"вот и все"));
  const CommandRun guessed =
      vexobook("add " + quoted(library) + " " + quoted(folder / "short.txt"));
  ASSERT_EQ(guessed.status, 0) << guessed.errors;
  EXPECT_NE(guessed.errors.find("code page 1251 text (a guess over Mac Cyrillic: if it reads "
                                "wrong, give --encoding mac-cyrillic"),
            std::string::npos)
      << guessed.errors;

  // In Latin-1 the byte E9 is é, which is stored as e, and 80 is a control code. Neither that code
  // nor the space before it is left in the result, hence "cafe".
  writeText(folder / "latin.txt", "caf\xE9 \x80");
  const CommandRun forced = vexobook("add " + quoted(library) + " " + quoted(folder / "latin.txt") +
                                     " --encoding latin-1 --id x");
  ASSERT_EQ(forced.status, 0) << forced.errors;
  EXPECT_NE(forced.errors.find("Latin-1 text"), std::string::npos) << forced.errors;
  EXPECT_EQ(extracted("--id x --utf8"), "cafe\n");
}

// With no --id or --line options for them, the id and the first three lines are derived from the
// title and the author inside the FB2 file.
TEST_F(BookCommandsTest, Fb2BooksNameThemselves) {
  const std::string long1 =
      fb2Book("UTF-8", "Зимовка на мысе Тихом и другие рассказы", "<p>Текст.</p>");
  writeText(folder / "one.fb2", long1);
  writeText(folder / "two.fb2", fb2Book("UTF-8", "Зимовка", "<p>Другой.</p>"));
  writeText(folder / "three.fb2", fb2Book("UTF-8", "Зимовка", "<p>Третий.</p>"));
  // Three books in one run, so a clash of ids has to be noticed against books of the same batch
  // and not just against those in the library. --line4 applies to all three.
  const CommandRun run =
      vexobook("add " + quoted(library) + " " + quoted(folder / "one.fb2") + " " +
               quoted(folder / "two.fb2") + " " + quoted(folder / "three.fb2") + " --line4 Моя");
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<ListedBook> books = listedBooks(vexobook("list " + quoted(library)).out);
  ASSERT_EQ(books.size(), 3u);
  // The id is the title in Latin letters, cut to nine bytes; ten are refused when given by hand.
  EXPECT_EQ(books[0].id, "zimovkana");
  // Titles break between words. "Зимовка на мысе" is 15 bytes, and with " Тихом" it would be 21, a
  // length that is refused for a line. The rest, "Тихом и другие рассказы", would be 23, so its
  // last word gives way to three dots.
  EXPECT_EQ(books[0].lines, "Зимовка на мысе | Тихом и другие... | Анна Снегирева | Моя");
  EXPECT_EQ(books[1].id, "zimovka");
  // The second book with this title gets a digit after the id it would otherwise share.
  EXPECT_EQ(books[2].id, "zimovka2");
  // Without --line4 the series is the note.
  writeText(folder / "four.fb2", fb2Book("UTF-8", "Льды", "<p>Четвертый.</p>"));
  ASSERT_EQ(vexobook("add -q " + quoted(library) + " " + quoted(folder / "four.fb2")).status, 0);
  EXPECT_EQ(listedBooks(vexobook("list " + quoted(library)).out).back().lines,
            "Льды |  | Анна Снегирева | Север #3");
  // The same book again is skipped rather than stored twice under a second id.
  const CommandRun again = vexobook("add " + quoted(library) + " " + quoted(folder / "four.fb2"));
  // A duplicate is recognised by its text and is no failure: the status stays 0, and the message
  // names the book that is already there.
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.errors.find("skipped as a duplicate: " + (folder / "four.fb2").string() +
                              ": the same text as book 4 (id ldy)"),
            std::string::npos)
      << again.errors;
  EXPECT_EQ(listedBooks(vexobook("list " + quoted(library)).out).size(), 4u);
}

// The hint goes to the error stream and the empty table to standard output, so a program reading
// the table is not disturbed. The status is 0 because an empty library is not an error.
TEST_F(BookCommandsTest, ListingAFolderOfBooksSaysThatAddMakesALibraryOfThem) {
  writeText(library / "b.txt", "Text");
  writeText(library / "a.fb2", "<FictionBook/>");
  const CommandRun books = vexobook("list " + quoted(library));
  EXPECT_EQ(books.status, 0);
  EXPECT_EQ(books.out, "No.  Container  Id  Compressed  Text  Pages  Lines\n0 books\n");
  EXPECT_EQ(books.errors, "vexobook list: warning: " + library.string() +
                              " holds no containers (1209.vbd to 121d.vbd), only book files such "
                              "as a.fb2; 'vexobook add DIR " +
                              library.string() + "' makes containers of them in the folder DIR\n");

  // An empty library, or one with containers beside other files, is listed without a word.
  std::filesystem::remove(library / "b.txt");
  // With both book files gone the folder is empty, and the warning must go too.
  std::filesystem::remove(library / "a.fb2");
  EXPECT_EQ(vexobook("list " + quoted(library)).errors, "");
  // Once a container exists, a text file beside it no longer brings the warning.
  ASSERT_EQ(add("", "Text", "").status, 0);
  writeText(library / "notes.txt", "Mine");
  const CommandRun beside = vexobook("list " + quoted(library));
  EXPECT_EQ(beside.status, 0);
  EXPECT_EQ(beside.errors, "");
}

// Follows two books through a refused id, a replacement and two removals. The steps build on each
// other, so their order matters.
TEST_F(BookCommandsTest, BooksAreReplacedAndRemoved) {
  ASSERT_EQ(add("", "first", "--id a").status, 0);
  ASSERT_EQ(add("", "second", "--id b").status, 0);
  const CommandRun taken = add("", "again", "--id a");
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.errors.find(
                "already holds a book with the id 'a' (book 1, in 1209.vbd); give --replace"),
            std::string::npos)
      << taken.errors;
  // The replacement keeps the old book's place: it is still number 1, before "b".
  ASSERT_EQ(add("", "replaced", "--id a --replace").status, 0);
  EXPECT_EQ(extracted("--number 1"), "replaced");

  const CommandRun removed = vexobook("remove " + quoted(library) + " --id a");
  ASSERT_EQ(removed.status, 0) << removed.errors;
  EXPECT_EQ(removed.out, "removed \"a\" (book 1) from 1209.vbd\n");
  // Numbers are places and not fixed names. With "a" gone, "b" moves up from 2 to 1.
  EXPECT_EQ(extracted("--number 1"), "second");
  EXPECT_EQ(vexobook("remove " + quoted(library) + " --number 1 -q").status, 0);
  // A container whose last book is removed is deleted, not left behind empty.
  EXPECT_FALSE(std::filesystem::exists(library / "1209.vbd"));
  const CommandRun none = vexobook("remove " + quoted(library) + " --id a");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.errors.find("no book has the id 'a'"), std::string::npos) << none.errors;
}

// Letters in no order, which compress to most of their size: about 0.9 bytes each.
std::string scrambledLetters(std::size_t count, std::uint32_t seed) {
  // The standard fixes the sequence mt19937 gives for a seed, so a seed means the same book on
  // every platform. The plain remainder keeps that true, where a standard distribution could
  // differ between libraries.
  const std::u32string letters = U"абвгдежзийклмнопрстуфхцчшщъыьэюя ";
  std::mt19937 random(seed);
  std::u32string text;
  for (std::size_t i = 0; i < count; ++i) text += letters[random() % letters.size()];
  return test::utf8Of(text);
}

// The containers run from 1209.vbd to 121d.vbd in hexadecimal, which makes 0x121d - 0x1209 + 1 =
// 21. With one book in each, 21 books use them all up and the next one has nowhere to go.
TEST_F(BookCommandsTest, ALibrarySpreadsOverContainersAndFillsUp) {
  std::string books;
  for (int i = 1; i <= 22; ++i) {
    // The number and the seed make each text different; equal ones would be skipped as duplicates
    // and the library would not fill up.
    const std::filesystem::path path = folder / ("book" + std::to_string(i) + ".txt");
    // Each book larger than the smallest container, which it then fills alone.
    writeText(path, "Book number " + std::to_string(i) + " " +
                        scrambledLetters(80000, static_cast<std::uint32_t>(i)));
    // The 22nd file is written but held back for the second run.
    if (i <= 21) books += " " + quoted(path);
  }
  // 64K is the smallest size the option takes.
  const CommandRun run = vexobook("add -q --container-size 64K " + quoted(library) + books);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(library / "121d.vbd"));
  EXPECT_EQ(listedBooks(vexobook("list " + quoted(library)).out).size(), 21u);
  const auto before = snapshot(library);
  const CommandRun full =
      vexobook("add --container-size 64K " + quoted(library) + " " + quoted(folder / "book22.txt"));
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.errors.find("is full"), std::string::npos) << full.errors;
  EXPECT_NE(full.errors.find("nothing was added"), std::string::npos) << full.errors;
  // A full library must come out of the failed add with the same files and the same bytes.
  EXPECT_EQ(snapshot(library), before);
}

// Runs a table of bad command lines against one library that holds a single book. Status 1 stands
// for input or a library that cannot be used, status 2 for a command line that is wrong in itself.
TEST_F(BookCommandsTest, BadInputIsReportedAndChangesNothing) {
  ASSERT_EQ(add("1209.vbd", "kept", "--id kept").status, 0);
  const auto before = snapshot(library);
  writeText(folder / "foreign.vbd", "not a container");
  // The paragraph is closed by a section tag, so this is not well-formed XML.
  writeText(folder / "bad.fb2",
            "<?xml version=\"1.0\"?><FictionBook><body><p>a</section></body></FictionBook>");
  // Begins with the signature of a zip entry, but no archive follows.
  writeText(folder / "broken.fb2.zip", "PK\x03\x04 not really");
  writeText(folder / "book.txt", "text");
  // Files whose content is not what their names say.
  const std::vector<std::uint8_t> png = sim::pngBytesOf(sim::Image{2, 2, {0, 85, 170, 255}});
  for (const char* name : {"cover.fb2", "cover.txt", "cover.vbd"})
    test::writeBytes(folder / name, png);
  // The compressed content is the plain word "text", so reading it as an FB2 book must fail as
  // XML.
  ASSERT_EQ(
      std::system(("gzip -c " + quoted(folder / "book.txt") + " >" + quoted(folder / "book.fb2.gz"))
                      .c_str()),
      0);
  // A proper archive holding a proper book; it is the outer name, without .zip, that is wrong.
  writeZip(folder / "zipped.fb2", "book.fb2", fb2Book("UTF-8", "Ёлка", "<p>Ёлка</p>"));
  const std::string book = quoted(folder / "book.txt");
  const std::string container = quoted(library / "1209.vbd");
  const std::string dir = quoted(library);
  const std::string twentyOne(21, 'x');
  // The message has to speak of 10 bytes, which shows that lengths are counted in the stored
  // encoding and not in the UTF-8 of the command line.
  std::string tenLetters;  // ten bytes in code page 1251, twenty in UTF-8
  for (int i = 0; i < 10; ++i) tenLetters += "Я";
  // `message` is a piece that must appear in the error output, not the whole of it. The cases
  // share the library and the files above, so a new case must not change them.
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"add " + container + " " + book + " --id " + tenLetters, 1, "id is 10 bytes long"},
      {"add " + container + " " + book + " --id ok --line2 " + twentyOne, 1,
       "line2 is 21 bytes long"},
      {"add " + container + " " + book + " --id ok --line3 '\xE2\x98\x83'", 1,
       "line3 holds characters"},
      {"add " + container + " " + book + " --id ok --line1 \"$(printf '\\377')\"", 1,
       "line1 is not valid UTF-8"},
      {"add " + container + " --id ok", 2, "expected DIR or CONTAINER and at least one BOOK"},
      {"add " + dir + " " + book + " " + book + " --id ok", 2, "--id names one book"},
      {"add " + dir + " " + book + " --encoding klingon", 2, "--encoding takes"},
      {"add " + dir + " " + book + " --reflow maybe", 2, "--reflow takes auto, on or off"},
      {"add " + dir + " " + book + " --paragraphs tabs", 2,
       "--paragraphs takes indent, blank or none"},
      {"add " + dir + " " + book + " --container-size 4G", 2, "--container-size takes"},
      {"add " + dir + " " + book + " --container-size 1", 2,
       "--container-size takes 64K to 4294967295 bytes"},
      {"add " + dir + " " + book + " --container-size 5000M", 2,
       "--container-size takes 64K to 4294967295 bytes"},
      {"add " + dir + " " + book + " --container-size 4M4", 2,
       "--container-size takes a byte count such as 4M, not '4M4'"},
      {"add " + dir + " " + quoted(folder / "cover.fb2"), 1,
       "cover.fb2 is an image, not text (PNG image data); add the book's text"},
      {"add " + dir + " " + quoted(folder / "cover.txt"), 1,
       "cover.txt is an image, not text (PNG image data)"},
      // Unpacked and read as its name within says, an FB2 book.
      {"add " + dir + " " + quoted(folder / "book.fb2.gz"), 1,
       "book.fb2.gz (book.fb2) is not well-formed XML"},
      {"add " + dir + " " + quoted(folder / "zipped.fb2"), 1,
       "zipped.fb2 is not an FB2 book: it holds Zip archive data; name it .zip if it is a zip "
       "archive, .epub if it is an EPUB book"},
      {"list " + quoted(folder / "cover.vbd"), 1,
       "cover.vbd is not a book container: it does not begin with \"VBD1\"; it holds PNG image "
       "data"},
      {"remove " + quoted(folder / "cover.vbd") + " --number 1", 1,
       "cover.vbd is not a book container: it does not begin with \"VBD1\"; it holds PNG image "
       "data; name a container file or a library folder; nothing was removed"},
      {"extract " + container + " --number 1 -o " + quoted(folder / "nowhere" / "x.txt"), 1,
       "the folder " + (folder / "nowhere").string() + " does not exist; create it first"},
      {"add " + dir + " " + book + " --frobnicate", 2, "unknown option '--frobnicate'"},
      {"add " + container + " " + quoted(folder / "missing.txt"), 1, "no such file"},
      {"add " + quoted(folder / "foreign.vbd") + " " + book, 1, "is not a book container"},
      {"add " + quoted(folder / "nowhere") + " " + book, 1,
       "does not exist: create the library folder"},
      {"add " + dir + " " + book + " " + quoted(folder / "bad.fb2") + " --stop-on-error", 1,
       "is not well-formed XML"},
      {"add " + dir + " " + quoted(folder / "broken.fb2.zip"), 1, "is not a readable zip archive"},
      {"add " + dir + " " + book + " --id kept", 1, "already holds a book with the id 'kept'"},
      {"list " + quoted(folder / "nowhere"), 1, "does not exist"},
      {"list " + quoted(folder / "foreign.vbd"), 1, "is not a book container"},
      {"list", 2, "expected one DIR or CONTAINER"},
      {"extract " + container, 2, "give either --number or --id"},
      {"extract " + container + " --number 1 --id kept", 2, "give either --number or --id"},
      {"extract " + container + " --number 0", 2, "from 1"},
      {"extract " + container + " --number 2", 1, "there is no book 2"},
      {"extract " + container + " --id abcdefghij", 1, "id is 10 bytes long"},
      {"remove " + dir, 2, "give either --number or --id"},
      {"remove " + dir + " --number 7", 1, "there is no book 7"},
      {"verify", 2, "expected one DIR or CONTAINER"},
      {"preview " + dir + " --png x.png", 2, "--number is required"},
      {"preview " + dir + " --number 1", 2, "--png is required"},
      {"preview " + dir + " --number 1 --page 0 --png x.png", 2,
       "--page takes a page number from 1"},
      {"preview " + dir + " --number 1 --png x.png --scale 9", 2,
       "--scale takes a whole number from 1 to 8"},
      {"preview " + dir + " --number 2 --png x.png", 1, "there is no book 2"},
      {"preview " + dir + " --number 1 --page 2 --png " + quoted(folder / "x.png"), 1,
       "book 1 has 1 page; --page 2 is past its end"},
  };
  // Expectations here do not stop the loop, so one run reports every case that goes wrong, with
  // its command line.
  for (const auto& c : cases) {
    const CommandRun run = vexobook(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.arguments << "\n" << run.errors;
    // Every line says who speaks; a usage error ends with the way to the help.
    const std::string command = "vexobook " + c.arguments.substr(0, c.arguments.find(' '));
    // The command's name is the first word of the arguments. For a bare "list" or "verify" find
    // gives npos, and substr then takes the whole string.
    std::istringstream lines(run.errors);
    for (std::string line; std::getline(lines, line);) {
      const bool toTheHelp = line == "Try '" + command + " --help' for more information.";
      EXPECT_TRUE(line.starts_with(command + ": ") || toTheHelp) << c.arguments << "\n" << line;
      // Checks both directions at once: the line about the help must be there when the status is 2
      // and it is the last line, and nowhere else. After the last line peek finds the end of the
      // stream, which is how that line is told from the others.
      EXPECT_EQ(toTheHelp, c.status == 2 && lines.peek() == EOF) << c.arguments << "\n" << line;
    }
  }
  // One comparison after the loop covers all the cases, since a change made by one of them would
  // still be there.
  EXPECT_EQ(snapshot(library), before);
  // This file lies outside the library, so the snapshot would not notice if the tool had written
  // to it.
  EXPECT_EQ(fileText(folder / "foreign.vbd"), "not a container");
}

// A character with no replacement is left out, but the text around it stays: in "☃b☃ ☃…" the three
// snowmen go, and the b, the space and the ellipsis, now three dots, remain.
TEST_F(BookCommandsTest, CharactersWithoutASpellingAreReportedOnceAndDropped) {
  const CommandRun run = add("", "«a» — ☃b☃ ☃…", "--id q");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("left out: U+2603 '☃' (3 times)"), std::string::npos) << run.errors;
  EXPECT_EQ(extracted("--id q"), "\"a\" - b ...");
  // With -q a successful add prints nothing on either stream, not even the warning about dropped
  // characters.
  const CommandRun quiet = add("", "a☃", "--id r -q");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.errors, "");
}

// Replaced letters are named in order of first appearance, with a count from the second occurrence
// on: ї stands once in "Її" and twice in "її", so 3 times, while Ї, capital, is a letter of its
// own and is seen once.
TEST_F(BookCommandsTest, LettersSpelledWithOthersAreListedOnceEach) {
  const CommandRun run = add("", "Її земля, її ґрунт; є й ў. Ёлка, «ёж».", "--id u");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("vexobook add: warning: book.txt: letters the reader cannot show were "
                            "spelled with others: U+0407 'Ї' as 'I', U+0457 'ї' as 'i' (3 times), "
                            "U+0491 'ґ' as 'г', U+0454 'є' as 'е', U+045E 'ў' as 'у'\n"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(extracted("--id u --utf8"), "Ii земля, ii грунт; е й у. Елка, \"еж\".\n");
  // Russian's own ё, quotes and dashes change no word: nothing to say of them.
  const CommandRun russian = add("", "Ёлка — «ёж».", "--id r");
  EXPECT_EQ(russian.errors.find("spelled with others"), std::string::npos) << russian.errors;
  // -q silences this warning as well.
  EXPECT_EQ(add("", "її", "--id q -q").errors, "");
}

// A book is refused when it has letters and none of them can be shown, and the message counts the
// characters by Unicode block.
TEST_F(BookCommandsTest, ABookWithNoLetterTheFontShowsIsRefusedByItsKinds) {
  // Digits, spaces and ASCII punctuation are not counted: the Greek line has 8 + 1 + 4 + 3 + 2 + 5
  // = 23 letters. One Russian word is enough to let a book in, and so is having no letters at all.
  const struct {
    std::string text;
    std::string refusal;  // empty when the book goes in
  } cases[] = {
      {"Κεφάλαιο 1. Η αρχή, και το τέλος.", "only Greek and Coptic (23 characters)"},
      {"第一章 天地玄黄。ひらがな",
       "only CJK Unified Ideographs (7 characters), Hiragana (4 characters), CJK Symbols and "
       "Punctuation (1 character)"},
      {"Κεφάλαιο 1: Москва", ""},
      {"12345 - ...", ""},
  };
  for (const auto& c : cases) {
    // The distance from the start of the table is the case's index, giving the ids k0 to k3. This
    // works because `c` is a reference into the array and not a copy.
    const CommandRun run = add("", c.text, "--id k" + std::to_string(&c - cases));
    if (c.refusal.empty()) {
      EXPECT_EQ(run.status, 0) << c.text << ": " << run.errors;
    } else {
      EXPECT_EQ(run.status, 1) << c.text;
      EXPECT_NE(run.errors.find("holds no letter the reader's font can show, " + c.refusal),
                std::string::npos)
          << run.errors;
    }
  }
}

// A folder is searched through its subfolders for files with a book's extension, and the failure
// of one does not hold back the others unless --stop-on-error is given.
TEST_F(BookCommandsTest, FoldersAddEveryBookAndGoOnPastFailures) {
  ASSERT_EQ(add("", "Уже здесь", "-q", "old.txt").status, 0);
  // Five files count as books, taken in the order a.txt, b.txt, deep/again.txt, deep/copy.txt,
  // greek.txt, which is why copy.txt is announced as 4 of 5. notes.md is passed over without being
  // counted.
  std::filesystem::create_directories(folder / "shelf" / "deep");
  writeText(folder / "shelf" / "b.txt", "Второй");
  writeText(folder / "shelf" / "a.txt", "Первый");
  writeText(folder / "shelf" / "deep" / "copy.txt", "Первый");      // earlier in the batch
  writeText(folder / "shelf" / "deep" / "again.txt", "Уже здесь");  // in the library
  writeText(folder / "shelf" / "greek.txt", "Κεφάλαιο");
  writeText(folder / "shelf" / "notes.md", "not a book kind");
  const auto before = snapshot(library);
  // The failing file comes last in that order, so this shows that the good books before it are not
  // written either.
  const CommandRun stopped =
      vexobook("add --stop-on-error " + quoted(library) + " " + quoted(folder / "shelf"));
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.errors.find("nothing was added"), std::string::npos) << stopped.errors;
  EXPECT_EQ(snapshot(library), before);

  // The same folder again without the option: the good books go in, yet the status is 1 because
  // one file failed.
  const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(folder / "shelf"));
  EXPECT_EQ(run.status, 1);
  const std::string shelf = (folder / "shelf").string();
  // A duplicate of a stored book is reported by number and id, a duplicate within the batch by the
  // path of the file that came first.
  const std::vector<std::string> sayings = {
      "5 books to add",
      "[1/5] a.txt",
      "[4/5] copy.txt",
      "failed: " + shelf + "/greek.txt holds no letter",
      "skipped as a duplicate: " + shelf + "/deep/again.txt: the same text as book 1 (id old)",
      "skipped as a duplicate: " + shelf + "/deep/copy.txt: the same text as " + shelf + "/a.txt",
  };
  for (const std::string& said : sayings) {
    EXPECT_NE(run.errors.find(said), std::string::npos) << said << "\n" << run.errors;
  }
  // Progress and problems go to the error stream, the final tally to standard output.
  EXPECT_NE(run.out.find("2 added, 2 skipped as duplicates, 1 failed"), std::string::npos)
      << run.out;
  const std::vector<ListedBook> books = listedBooks(vexobook("list " + quoted(library)).out);
  ASSERT_EQ(books.size(), 3u);
  EXPECT_EQ(books[1].id, "a");
  EXPECT_EQ(books[2].id, "b");
}

// A book whose plan fails (it would be too many parts) is left out of the commit; the books
// after it are numbered as they are written.
TEST_F(BookCommandsTest, ABookWhosePlanFailsIsLeftOutAndTheNextAreNumberedAsWritten) {
  ASSERT_EQ(add("", "Уже здесь", "-q --id old", "old.txt").status, 0);
  // Splitting 2560000 bytes into parts of 256 would make 10000 of them, more than the tool allows.
  const std::vector<std::uint8_t> prose = test::generateRussianProse(256 * 10000, 5);
  test::writeBytes(folder / "b.txt", prose);
  writeText(folder / "a.txt", "Книга a");
  writeText(folder / "c.txt", "Книга c");
  std::string books;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) books += " " + quoted(folder / name);
  const CommandRun run = vexobook("add --split 256 " + quoted(library) + books);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("failed: " + (folder / "b.txt").string() + ": the book would be "),
            std::string::npos)
      << run.errors;
  // "Книга a" is 7 bytes in the stored encoding. The new books become 2 and 3 with no gap for
  // b.txt, so the numbers announced are those the listing then shows.
  EXPECT_NE(run.out.find("added \"a\" to 1209.vbd as book 2: a; 7 bytes of text"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("added \"c\" to 1209.vbd as book 3: c; 7 bytes of text"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("2 added, 0 skipped as duplicates, 1 failed"), std::string::npos)
      << run.out;
  const std::vector<ListedBook> listed = listedBooks(vexobook("list " + quoted(library)).out);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].id, "a");
  EXPECT_EQ(listed[2].id, "c");
}

TEST_F(BookCommandsTest, AFolderIsAddedInTheOrderPeopleSortItsFiles) {
  std::filesystem::create_directories(folder / "shelf");
  // Plain byte order would put "Книга 10" before "Книга 2" and the lowercase "книга 3" after all
  // the others. The expected order compares the numbers as numbers and ignores case.
  const std::vector<std::string> order = {"Книга 1", "Книга 2", "книга 3", "Книга 10", "Книга 100"};
  for (const std::string& name : order) writeText(folder / "shelf" / (name + ".txt"), name);
  // The prefix sets the locale for this one command, so the result does not hang on the
  // environment the tests run in.
  const CommandRun run =
      vexobook("add " + quoted(library) + " " + quoted(folder / "shelf"), "LC_ALL=ru_RU.UTF-8 ");
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<ListedBook> books = listedBooks(vexobook("list " + quoted(library)).out);
  ASSERT_EQ(books.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_TRUE(books[i].lines.starts_with(order[i] + " |")) << books[i].lines;
}

TEST_F(BookCommandsTest, FileNamesWrittenWithMarksNameTheBookWhole) {
  // The name has й written as и followed by a combining breve, and the two must become one letter
  // before the id and the title are made. The part before the dash goes to the third line as the
  // author, the part after it to the first as the title.
  ASSERT_EQ(add("", "Текст", "-q", "Чехов - Чаи\u0306ка.txt").status, 0);
  EXPECT_NE(vexobook("list " + quoted(library))
                .out.find("chayka           9     5      1  Чайка |  | Чехов |"),
            std::string::npos);
  // The same joining is needed in the text: left apart, the mark would have no place in the stored
  // encoding.
  ASSERT_EQ(add("", "Мои\u0306 дядя", "--id d -q").status, 0);
  EXPECT_EQ(extracted("--id d --utf8"), "Мой дядя\n");
}

// Builds one container for each kind of damage beside a healthy library. A check must name the
// damaged books by container, place and id, and say nothing of the healthy ones.
TEST_F(BookCommandsTest, VerifyNamesTheDamagedBooks) {
  ASSERT_EQ(add("", "healthy", "--id fine -q").status, 0);
  EXPECT_EQ(vexobook("verify " + quoted(library)).status, 0);
  EXPECT_NE(vexobook("verify " + quoted(library)).out.find("1 book checked, no damage found"),
            std::string::npos);

  // 120a.vbd: a healthy book, then one whose recorded data size stops halfway through its
  // stream, where the file ends too. 120b.vbd: a book whose data the file cuts off.
  const std::vector<std::uint8_t> prose = test::generateRussianProse(4000, 2);
  const std::string proseText(prose.begin(), prose.end());
  std::vector<std::uint8_t> shortened = test::containerBytes({{"ok", "", "", "", "", "fine"}});
  // Where the second record will begin, needed below to find its size field.
  const std::size_t start = shortened.size();
  const std::vector<std::uint8_t> second = test::bookRecord({"short", "", "", "", "", proseText});
  shortened.insert(shortened.end(), second.begin(), second.end());
  // A record is the id and four lines, each ended by a NUL, then a 32-bit data size and the data.
  // The size field of this one is thus 10 bytes in.
  const std::size_t dataSizeAt = start + 6 + 4;  // "short" and its NUL, four empty lines
  // The 14 bytes are those 10 and the 4 of the size field; what remains is the data, and half of
  // it is kept.
  const std::uint32_t half = (static_cast<std::uint32_t>(second.size()) - 14) / 2;
  common::storeLe32(shortened.data() + dataSizeAt, half);
  // The file ends exactly where the recorded size says, so the record's outline is consistent and
  // the damage can be found only by unpacking the stream.
  shortened.resize(dataSizeAt + 4 + half);
  test::writeBytes(library / "120a.vbd", shortened);
  std::vector<std::uint8_t> cut = test::containerBytes({{"cut", "", "", "", "", proseText}});
  // Here the recorded size is left alone, so the data is ten bytes shorter than it claims. That is
  // a different fault with its own message.
  cut.resize(cut.size() - 10);
  test::writeBytes(library / "120b.vbd", cut);
  test::writeBytes(library / "120c.vbd", {'V', 'B', 'D', '1', 0x01, 0x02});

  const CommandRun run = vexobook("verify -q " + quoted(library));
  EXPECT_EQ(run.status, 1);
  // Numbers run on across containers: "fine" is 1, the healthy book of 120a.vbd is 2, so "short"
  // is 3 and "cut" is 4.
  EXPECT_NE(
      run.out.find("120a.vbd book 2 (number 3, id 'short'): its stream runs out of input after"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("120b.vbd book 1 (number 4, id 'cut'): its data is cut off"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("120c.vbd: the 2 bytes after the magic are no book record"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("fine"), std::string::npos) << run.out;
  // The books counted are fine, ok, short and cut. The third problem is 120c.vbd, which has no
  // book to count.
  EXPECT_NE(run.out.find("4 books checked, 3 problems found"), std::string::npos) << run.out;
}

// Data too short for a stream's length is no stream; a stream of no text is whole.
TEST_F(BookCommandsTest, VerifyTellsABookWithoutAStreamFromOneOfNoText) {
  // A container put together by hand, because these records have data sizes that leave no room for
  // a stream.
  std::vector<std::uint8_t> bytes = {'V', 'B', 'D', '1'};
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}}) {
    const std::string id = "data" + std::to_string(size);
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), 5, 0);  // the id's NUL, four empty lines
    // The data size is written first and then that many zero bytes. A stream begins with its
    // text's length in four bytes, so neither 0 nor 3 bytes can hold one.
    common::appendLe32(bytes, static_cast<std::uint32_t>(size));
    bytes.insert(bytes.end(), size, 0);
  }
  // An empty text still has a stream that states its length, so this third book must be counted
  // and not complained of.
  const std::vector<std::uint8_t> empty = test::bookRecord({"empty", "", "", "", "", ""});
  bytes.insert(bytes.end(), empty.begin(), empty.end());
  test::writeBytes(library / "1209.vbd", bytes);

  const CommandRun run = vexobook("verify -q " + quoted(library));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "1209.vbd book 1 (number 1, id 'data0'): it holds no text stream (0 data bytes)\n"
            "1209.vbd book 2 (number 2, id 'data3'): it holds no text stream (3 data bytes)\n"
            "3 books checked, 2 problems found\n");
}

// The picture from `preview` has to match, pixel for pixel, what the simulated handheld shows
// after the same page has been reached by keys.
TEST_F(BookCommandsTest, PreviewDrawsThePageAsTheHandheldDoes) {
  const std::vector<std::uint8_t> prose = test::generateRussianProse(3000, 6);
  ASSERT_EQ(add("", "Первая книга", "--id one -q").status, 0);
  // The prose is made in code page 1251 and converted first, so the tool is given UTF-8.
  ASSERT_EQ(add("", common::utf8FromCp1251(std::string(prose.begin(), prose.end())), "--id two -q")
                .status,
            0);
  const CommandRun run =
      vexobook("preview " + quoted(library) + " --number 2 --page 3 --scale 2 --png " +
               quoted(folder / "page.png"));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.out.find("wrote page 3 of"), std::string::npos) << run.out;
  // Drawing a page must not leave a saved reading state in the user's library.
  EXPECT_FALSE(std::filesystem::exists(library / "state.rms"));

  // The same keys pressed on a handheld of our own.
  std::filesystem::create_directory(folder / "copy");
  // The handheld runs on a copy, so whatever it saves there stays out of the library.
  for (const char* name : {"1209.vbd"})
    std::filesystem::copy_file(library / name, folder / "copy" / name);
  sim::Firmware device{folder / "copy"};
  device.launch();
  device.tick();
  // "next" moves from the first book to the second, "select" opens it on page 1, and two page
  // downs lead to page 3.
  sim::runScript(device, sim::parseScript("next select 5 5").steps);
  const sim::Image expected = sim::imageOf(device.display(), 2);
  const sim::Image written = sim::readPng(folder / "page.png");
  // The scale of 2 doubles a screen 96 pixels wide.
  EXPECT_EQ(written.width, 192);
  EXPECT_EQ(written.grey, expected.grey);
}

// Adding a book means writing the container anew, and a write that fails partway must not cost the
// user the old one.
TEST_F(BookCommandsTest, AWriteFailingHalfwayLeavesTheLibraryAsItWas) {
  const std::vector<std::uint8_t> prose = test::generateRussianProse(120000, 8);
  test::writeContainer(library, 0x1209,
                       {{"big", "", "", "", "", std::string(prose.begin(), prose.end())}});
  const auto before = snapshot(library);
  // Guards the test itself: if the container were smaller than the limit below, the write would
  // succeed and nothing would be tested.
  ASSERT_GT(before.at("1209.vbd").size(), 30000u);
  writeText(folder / "small.txt", "small");
  // Files of at most 20 KiB: the new 1209.vbd cannot be written whole.
  const CommandRun run =
      vexobook("add " + quoted(library) + " " + quoted(folder / "small.txt"), "ulimit -f 40; ");
  // Going past the file size limit raises a signal that ends a process by default. An ordinary
  // status 1 with a message shows that the tool outlives it and cleans up.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("cannot write"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("nothing was added"), std::string::npos) << run.errors;
  // Equal snapshots also mean that no half-written temporary file stays behind in the library.
  EXPECT_EQ(snapshot(library), before);
}

// Converts two inputs of about 48 MiB and measures the tool's peak memory, then checks that the
// stored length agrees with what comes out again.
TEST_F(BookCommandsTest, LargeBooksConvertInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the tool's";
#else
  // 48 MiB of text and an FB2 book of the same: neither is ever held whole.
  constexpr std::size_t kSize = std::size_t{48} << 20;
  {
    // Made and let go of before the tool runs.
    const std::vector<std::uint8_t> prose = test::generateRussianProse(kSize, 3);
    test::writeBytes(folder / "large.txt", prose);
    std::ofstream fb2(folder / "large.fb2", std::ios::binary);
    fb2 << "<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook><body><section><p>";
    // Each carriage return of the prose ends a paragraph, so the FB2 book has the same paragraphs
    // as the plain text. The bytes are copied unconverted, which fits the declared windows-1251.
    for (const std::uint8_t byte : prose) {
      if (byte == '\r') {
        fb2 << "</p>\n<p>";
      } else {
        fb2 << static_cast<char>(byte);
      }
    }
    fb2 << "</p></section></body></FictionBook>";
  }
  // A forked child starts from its parent's peak: bring this process's peak down to what it holds.
  std::ofstream("/proc/self/clear_refs") << "5";
  for (const char* name : {"large.txt", "large.fb2"}) {
    // Both rounds use the same id, so --replace is needed, and the FB2 version is the one left for
    // the checks after the loop.
    const CommandRun run = vexobook("add -q --replace --split off --paragraphs none --id large " +
                                    quoted(library) + " " + quoted(folder / name));
    ASSERT_EQ(run.status, 0) << name << ": " << run.errors;
    rusage usage{};
    // Gives the highest peak among the children waited for so far, in kilobytes on Linux. It does
    // not go down between rounds, so a failure in the second round may repeat the first. The limit
    // of 40 MiB lies below the 48 MiB of text.
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 40 * 1024) << name << ": kilobytes at most";  // less than the book
  }
  // The stream announces the length of the text it holds, its lines set; without the setter's
  // marks it is the book's text.
  const tools::ContainerIndex index = tools::readContainerIndex(library / "1209.vbd");
  // The second round must have replaced the first round's book and not added another.
  ASSERT_EQ(index.records.size(), 1u);
  const std::vector<std::uint8_t> container = test::readBytes(library / "1209.vbd");
  const auto at = static_cast<std::size_t>(index.records[0].dataOffset);
  // The first four bytes of a book's data are the length of its text, little-endian.
  const std::uint64_t textSize = common::loadLe32(container.data() + at);
  ASSERT_EQ(
      vexobook("extract --id large --marks -o " + quoted(folder / "stored") + " " + quoted(library))
          .status,
      0);
  ASSERT_EQ(
      vexobook("extract --id large -o " + quoted(folder / "text") + " " + quoted(library)).status,
      0);
  // With --marks the text comes out exactly as stored, so its size must equal the announced
  // length.
  EXPECT_EQ(std::filesystem::file_size(folder / "stored"), textSize);
  const std::uint64_t unmarked = std::filesystem::file_size(folder / "text");
  EXPECT_LE(unmarked, kSize);
  // Without the marks the text may lose a little to shaping but less than a hundredth: it has to
  // stay above 49828332 of the 50331648 bytes.
  EXPECT_GT(unmarked, kSize - kSize / 100);
#endif
}

// Help that was asked for is a success: it goes to standard output with status 0, unlike the hint
// after a usage error.
TEST_F(BookCommandsTest, EveryCommandExplainsItself) {
  for (const char* command : {"add", "remove", "list", "verify", "preview", "extract"}) {
    const CommandRun run = vexobook(std::string(command) + " --help");
    EXPECT_EQ(run.status, 0) << command;
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // how the output begins.
    EXPECT_EQ(run.out.rfind(std::string("Usage: vexobook ") + command, 0), 0u) << run.out;
  }
}

}  // namespace
}  // namespace vexo
