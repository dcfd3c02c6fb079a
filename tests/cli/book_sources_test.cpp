// What add takes from the paths it is given: a named file is the user's choice, a folder is
// walked for books without leaving it, and what is no file or cannot be read stops nothing for
// ever and changes nothing. Every run is bounded by `timeout`, so a command that would wait for
// ever fails the test instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

class BookSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(library);
    std::filesystem::create_directories(shelf / "sub");
    std::filesystem::create_directories(outside / "more");
  }

  // `runner` goes before the command: strace or setpriv and their options.
  CommandRun vexobook(const std::string& arguments, const std::string& runner = "") const {
    const std::string line = "timeout 60 " + runner + quoted(VEXO_CLI_PATH) + " " + arguments +
                             " >" + quoted(scratch / "stdout.txt") + " 2>" +
                             quoted(scratch / "stderr.txt") + " </dev/null";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(scratch / "stdout.txt"),
            fileText(scratch / "stderr.txt")};
  }
  void writeText(const std::filesystem::path& path, const std::string& text) const {
    writeBytes(path, {text.begin(), text.end()});
  }
  std::map<std::string, std::vector<std::uint8_t>> libraryFiles() const {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(library))
      files[entry.path().filename().string()] = readBytes(entry.path());
    return files;
  }
  // The texts of the library's books, in UTF-8.
  std::set<std::string> bookTexts() const {
    std::set<std::string> texts;
    for (int number = 1;; ++number) {
      const CommandRun run =
          vexobook("extract " + quoted(library) + " --utf8 --number " + std::to_string(number));
      if (run.status != 0) return texts;
      texts.insert(run.out.substr(0, run.out.find_last_not_of('\n') + 1));
    }
  }

  TempFolder scratch;
  std::filesystem::path library = scratch / "library";
  std::filesystem::path shelf = scratch / "shelf";
  std::filesystem::path outside = scratch / "outside";
};

TEST_F(BookSourcesTest, ANamedPathThatIsNoFileIsRefusedSayingWhatItIs) {
  ASSERT_EQ(::mkfifo((scratch / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink(scratch / "fifo.txt", scratch / "link.txt");
  const struct {
    std::filesystem::path book;
    std::string what;
  } cases[] = {
      {scratch / "fifo.txt", "a FIFO"},
      {scratch / "link.txt", "a FIFO"},
      {"/dev/zero", "a character device"},
  };
  for (const auto& c : cases) {
    const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(c.book));
    EXPECT_EQ(run.status, 1) << c.book;
    EXPECT_EQ(run.errors, "vexobook add: cannot read " + c.book.string() + ": it is " + c.what +
                              ", not a regular file; nothing was added\n");
    EXPECT_TRUE(libraryFiles().empty()) << c.book;
  }
}

// A link in a folder is followed only to a file within the folder; what leads out of it, and a
// book's name on what is no file, is passed over and said. Named on the command line, the link is
// followed.
TEST_F(BookSourcesTest, AFolderWalkFollowsNoLinkOutOfTheFolder) {
  writeText(outside / "private.txt", "Личное");
  writeText(outside / "more" / "other.txt", "Чужое");
  writeText(shelf / "book.txt", "Книга");
  writeText(shelf / "sub" / "inner.txt", "Внутри");
  writeText(shelf / "sub" / "notes.md", "Заметки");
  const std::filesystem::path secret = std::filesystem::canonical(outside / "private.txt");
  const struct {
    std::filesystem::path link;
    std::filesystem::path target;
    std::string why;  // empty for a link that is followed
  } links[] = {
      {shelf / "leak.txt", "../outside/private.txt",
       "it is a symbolic link to " + secret.string() + ", outside " + shelf.string() +
           "; name it on the command line to add it"},
      {shelf / "absolute.fb2", secret, "it is a symbolic link to " + secret.string()},
      {shelf / "sub" / "escape.txt", "../../outside/private.txt",
       "it is a symbolic link to " + secret.string()},
      {shelf / "hop", "../outside", ""},  // a link to a folder, passed over below
      {shelf / "through.txt", "hop/private.txt", "it is a symbolic link to " + secret.string()},
      {shelf / "dangling.txt", "nowhere.txt", "it is a symbolic link to a missing file"},
      {shelf / "notes.txt", "sub/notes.md", ""},
  };
  for (const auto& l : links) std::filesystem::create_symlink(l.target, l.link);
  ASSERT_EQ(::mkfifo((shelf / "sub" / "pipe.txt").c_str(), 0600), 0);

  const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(shelf));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(bookTexts(), (std::set<std::string>{"Книга", "Внутри", "Заметки"}));
  for (const auto& l : links) {
    if (l.why.empty()) continue;
    EXPECT_NE(
        run.errors.find("vexobook add: warning: passed over " + l.link.string() + ": " + l.why),
        std::string::npos)
        << l.link << "\n"
        << run.errors;
  }
  for (const std::string& said :
       {"passed over " + (shelf / "hop").string() + ": it is a symbolic link to the folder " +
            std::filesystem::canonical(outside).string() + ", outside " + shelf.string() +
            "; name that folder on the command line to add its books",
        "passed over " + (shelf / "sub" / "pipe.txt").string() + ": it is a FIFO, not a file"}) {
    EXPECT_NE(run.errors.find(said), std::string::npos) << said << "\n" << run.errors;
  }
  EXPECT_NE(run.out.find("3 added, 0 skipped as duplicates, 0 failed, 7 passed over"),
            std::string::npos)
      << run.out;

  const CommandRun named = vexobook("add -q " + quoted(library) + " " + quoted(shelf / "leak.txt"));
  EXPECT_EQ(named.status, 0) << named.errors;
  EXPECT_EQ(bookTexts().count("Личное"), 1u);
}

bool straceRuns() { return std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0; }

// An error reading a folder (here EIO injected at each read of the walk's folders, the named one
// and the one inside it) stops add at once: it names the folder and the error, and adds nothing.
TEST_F(BookSourcesTest, AFolderThatCannotBeReadStopsAddChangingNothing) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted)";
  writeText(scratch / "kept.txt", "Уже здесь");
  ASSERT_EQ(vexobook("add -q " + quoted(library) + " " + quoted(scratch / "kept.txt")).status, 0);
  writeText(shelf / "a.txt", "Первая");
  writeText(shelf / "sub" / "b.txt", "Вторая");
  const auto before = libraryFiles();
  // The walk reads the named folder, to its end, then the one inside it.
  const struct {
    int read;
    std::filesystem::path folder;
  } faults[] = {{1, shelf}, {2, shelf}, {3, shelf / "sub"}, {4, shelf / "sub"}};
  for (const auto& fault : faults) {
    // LeakSanitizer, in the sanitizer builds, cannot run under ptrace.
    const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(shelf),
                                    "env LSAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e "
                                    "inject=getdents64:error=EIO:when=" +
                                        std::to_string(fault.read) + " ");
    EXPECT_EQ(run.status, 1) << "read " << fault.read;
    EXPECT_EQ(run.errors, "vexobook add: cannot read the folder " + fault.folder.string() +
                              ": Input/output error; nothing was added\n")
        << "read " << fault.read;
    EXPECT_EQ(libraryFiles(), before) << "read " << fault.read;
  }
}

// Without strace, a folder that may not be read does the same. Root may read any folder: run as
// root, the command runs as nobody.
TEST_F(BookSourcesTest, AFolderThatMayNotBeReadStopsAddChangingNothing) {
  std::string asUser;
  if (::geteuid() == 0) {
    asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    if (std::system((asUser + "true").c_str()) != 0) GTEST_SKIP() << "setpriv cannot run as nobody";
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(library, std::filesystem::perms(0777));
  }
  writeText(shelf / "a.txt", "Первая");
  std::filesystem::permissions(shelf / "sub", std::filesystem::perms::none);
  const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(shelf), asUser);
  std::filesystem::permissions(shelf / "sub", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "vexobook add: cannot read the folder " + (shelf / "sub").string() +
                            ": Permission denied; nothing was added\n");
  EXPECT_TRUE(libraryFiles().empty());
}

// Every file of a folder that is no book is named in the summary, with what it is and, where
// there is one, the way forward; packed books are taken and read as the books inside.
TEST_F(BookSourcesTest, TheSummaryNamesEveryFileOfAFolderThatIsNoBook) {
  const std::filesystem::path fixtures = std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures";
  for (const char* file : {"Анна Снегирёва - Сад.txt.gz", "book.fb2.zip", "page.html.xz"})
    std::filesystem::copy_file(fixtures / "archives" / file, shelf / file);
  for (const char* file : {"scan.djvu", "notes.doc", "books.rar", "cover.png"})
    std::filesystem::copy_file(fixtures / "refused" / file, shelf / "sub" / file);
  writeText(shelf / "sub" / "readme.md", "Что где лежит.");

  const CommandRun run = vexobook("add " + quoted(library) + " " + quoted(shelf));
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::set<std::string> texts = bookTexts();
  EXPECT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts.count("Лед тронулся ранней весной."), 1u);
  EXPECT_EQ(texts.count("Зимовка - это долго."), 1u);
  EXPECT_NE(run.errors.find("Сад.txt.gz: KOI8-R text in a gzip file"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.out.find("3 added, 0 skipped as duplicates, 0 failed\n"
                         "5 skipped: not a book: sub/books.rar (RAR archive data: unpack it "
                         "first), sub/cover.png (PNG image data), sub/notes.doc (Word 97: save "
                         "it as DOCX or RTF first), sub/readme.md (Unicode text), sub/scan.djvu "
                         "(DjVu: holds images of pages, not text)\n"),
            std::string::npos)
      << run.out;

  // A folder of no book fails, naming what it holds.
  const CommandRun none = vexobook("add " + quoted(library) + " " + quoted(shelf / "sub"));
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(
      none.errors.find("vexobook add: the folders hold no book add reads (.zip, .gz, .bz2, "
                       ".xz, .fb2, .txt, .text, .epub, .html, .htm, .xhtml, .rtf, .docx, "
                       ".odt, .mobi, .azw, .azw3, .azw4, .prc, .pdb, .pdf); 5 skipped: not a book: "
                       "books.rar (RAR archive data: unpack it first)"),
      std::string::npos)
      << none.errors;
}

}  // namespace
}  // namespace vexo::test
