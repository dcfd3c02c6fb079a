// Long books stored as parts, through the real binary, with small --split sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"

namespace vexo {
namespace {

using test::quoted;

// Five chapters of ten paragraphs each, about 860 bytes of device text a chapter.
std::string novel() {
  std::string text;
  // At about 860 bytes one chapter fits in 1K but two, about 1720, do not, so --split 1K gives one
  // part a chapter: five parts.
  for (int chapter = 1; chapter <= 5; ++chapter) {
    text += "Глава " + std::to_string(chapter) + "\n\n";
    for (int paragraph = 0; paragraph < 10; ++paragraph) {
      text += "Абзац " + std::to_string(paragraph) +
              " главы: дождь шел весь день, и никто не выходил из дома. Потом стало тихо.\n\n";
    }
  }
  return text;
}

// Gives each test two empty library folders and the novel as a UTF-8 file. `library` takes the
// book in parts, `whole` takes it uncut for comparison. No test passes --id for the novel, yet all
// find it as "dozhd", the id made from the title half of its file name.
class SplitBooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(library);
    std::filesystem::create_directory(whole);
    const std::string text = novel();
    test::writeBytes(book, {text.begin(), text.end()});
  }
  test::CommandRun vexobook(const std::string& arguments) const {
    return test::runVexobook(arguments, folder.path());
  }
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value; after a failure
  // the output is still returned, and the caller's comparison goes on with it.
  std::string extract(const std::filesystem::path& from, const std::string& choice) const {
    const test::CommandRun run = vexobook("extract " + quoted(from) + " " + choice);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.out;
  }

  // Declared first, since the paths below are built from it and members are initialised in order
  // of declaration.
  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
  std::filesystem::path whole = folder / "whole";
  std::filesystem::path book = folder / "Снегирева - Дождь.txt";
};

TEST_F(SplitBooksTest, PartsStandInOrderAndJoinBackIntoTheWholeText) {
  const test::CommandRun added =
      vexobook("add " + quoted(library) + " " + quoted(book) + " --split 1K");
  ASSERT_EQ(added.status, 0) << added.errors;
  ASSERT_EQ(vexobook("add " + quoted(whole) + " " + quoted(book) + " --split off -q").status, 0);
  // The reference is the text extracted from the uncut copy, not the source file: without --utf8
  // the output is not in the file's UTF-8, so the two could not be compared directly.
  const std::string text = extract(whole, "--number 1");

  const test::CommandRun list = vexobook("list " + quoted(library));
  ASSERT_EQ(list.status, 0);
  // The list counts the split book once and its five parts as entries.
  EXPECT_NE(list.out.find("one book in 5 parts:"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("1 book, 1 of them stored as parts (5 entries"), std::string::npos)
      << list.out;
  // The parts' rows come in order, each numbered as the reader's library numbers it.
  std::size_t previous = 0;
  for (int part = 1; part <= 5; ++part) {
    // For part 2 this is "2  1209.vbd     dozhd.2": the part's number in the library and the
    // suffix of its id agree because the library holds nothing else.
    const std::string row = std::to_string(part) + "  1209.vbd     dozhd." + std::to_string(part);
    ASSERT_NE(list.out.find(row), std::string::npos) << list.out;
    EXPECT_GT(list.out.find(row), previous) << list.out;
    previous = list.out.find(row);
    EXPECT_NE(list.out.find("часть " + std::to_string(part) + " из 5"), std::string::npos);
  }
  EXPECT_EQ(extract(library, "--id dozhd"), text);
  // The id of a single part also stands for the whole book, so the text comes back complete, not
  // just the third chapter.
  EXPECT_EQ(extract(library, "--id dozhd.3"), text);
}

TEST_F(SplitBooksTest, EachPartButTheLastEndsWithTheLineNamingTheNextAndBeginsAChapter) {
  ASSERT_EQ(vexobook("add " + quoted(library) + " " + quoted(book) + " --split 1K -q").status, 0);
  const test::CommandRun verify = vexobook("verify " + quoted(library));
  EXPECT_EQ(verify.status, 0) << verify.out;
  // Verify counts each part as a book of its own, unlike the list.
  EXPECT_NE(verify.out.find("5 books checked, no damage found"), std::string::npos);
  // The reader walks the parts with its next key; each ends with the line naming the next one
  // and, cut at the chapters, the next begins with its chapter's heading.
  for (int part = 1; part <= 4; ++part) {
    std::string walk;
    // One "next" for each part to pass over: for part 3 the walk is "next next ", and "select"
    // then opens the third entry.
    for (int k = 1; k < part; ++k) walk += "next ";
    // The reader saves its place in this file. Left over from the run before, it would make the
    // walk start elsewhere than at the first entry. In the first round there is no file yet, and
    // remove just returns false.
    std::filesystem::remove(library / "state.rms");
    const test::CommandRun last = vexobook("read --library " + quoted(library) + " --keys '" +
                                           walk + "select 6' --print-page");
    // The newline inside the text is the page's own line wrap: the naming line is too long for one
    // row of the display.
    EXPECT_NE(last.out.find("Продолжение: часть \n" + std::to_string(part + 1) + " из 5"),
              std::string::npos)
        << last.out;
    std::filesystem::remove(library / "state.rms");
    const test::CommandRun next = vexobook("read --library " + quoted(library) + " --keys '" +
                                           walk + "next select' --print-page");
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the page begins with the heading.
    EXPECT_EQ(next.out.rfind("Глава " + std::to_string(part + 1) + "\n", 0), 0u) << next.out;
  }
}

TEST_F(SplitBooksTest, CommandsTakeASplitBookAsOne) {
  ASSERT_EQ(vexobook("add " + quoted(library) + " " + quoted(book) + " --split 1K -q").status, 0);
  // The same text again, whole or split another way, is a duplicate of the split book.
  for (const char* split : {"off", "2K"}) {
    // Neither --replace nor another id is given. Skipping a duplicate counts as success, with
    // status 0 and a notice among the errors, and both rounds have to find the same five parts
    // untouched.
    const test::CommandRun again =
        vexobook("add " + quoted(library) + " " + quoted(book) + " --split " + split);
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_NE(again.errors.find("the same text as book 1 (id dozhd, in 5 parts)"),
              std::string::npos)
        << again.errors;
  }
  // A split book is a duplicate of the same text stored whole.
  ASSERT_EQ(vexobook("add " + quoted(whole) + " " + quoted(book) + " --split off -q").status, 0);
  EXPECT_NE(vexobook("add " + quoted(whole) + " " + quoted(book) + " --split 1K")
                .errors.find("skipped as a duplicate"),
            std::string::npos);

  // Number 3 is the middle part; naming any one part this way must not leave the other four behind
  // without it.
  const test::CommandRun removed = vexobook("remove " + quoted(library) + " --number 3");
  ASSERT_EQ(removed.status, 0) << removed.errors;
  EXPECT_EQ(removed.out, "removed \"dozhd\", all its 5 parts (books 1 to 5)\n");
  EXPECT_NE(vexobook("list " + quoted(library)).out.find("0 books"), std::string::npos);
}

// A split book's base id names it to every command, so no other book takes that id but in its
// place.
TEST_F(SplitBooksTest, ABookOfItsOwnDoesNotTakeASplitBooksId) {
  ASSERT_EQ(vexobook("add " + quoted(library) + " " + quoted(book) + " --split 1K -q").status, 0);
  const std::filesystem::path other = folder / "other.txt";
  test::writeBytes(other, test::bytesOf("Другая книга, короткая.\n"));
  // The text differs from the novel, so this is a clash of ids and not a duplicate: it ends with
  // status 1, where a duplicate ends with 0.
  const test::CommandRun refused =
      vexobook("add " + quoted(library) + " " + quoted(other) + " --id dozhd");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("the library already holds a book in parts with the id 'dozhd'; "
                                "give --replace to replace it, or another --id"),
            std::string::npos)
      << refused.errors;
  // The refusal must leave the split book in place.
  EXPECT_NE(vexobook("list " + quoted(library)).out.find("1 book, 1 of them stored as parts"),
            std::string::npos);

  const test::CommandRun replaced =
      vexobook("add " + quoted(library) + " " + quoted(other) + " --id dozhd --replace");
  ASSERT_EQ(replaced.status, 0) << replaced.errors;
  // With --utf8 the output can be compared with the literal directly. The base id now leads to the
  // short book alone, with no text of the old parts.
  EXPECT_EQ(extract(library, "--id dozhd --utf8"), "Другая книга, короткая.\n");
  EXPECT_NE(vexobook("list " + quoted(library)).out.find("1 book"), std::string::npos);
}

// A lone part is made by hand: the id's suffix ".2" and the fourth line "часть 2 из 3" mark a
// three-character book as part 2 of 3. Adding it succeeds, and only verify reports the gap, with
// status 1.
TEST_F(SplitBooksTest, VerifyNamesAPartWithoutItsOtherParts) {
  const std::filesystem::path small = folder / "small.txt";
  test::writeBytes(small, {'a', 'b', 'c'});
  ASSERT_EQ(vexobook("add " + quoted(library) + " " + quoted(small) +
                     " --id dozhd.2 --line4 'часть 2 из 3' -q")
                .status,
            0);
  const test::CommandRun verify = vexobook("verify " + quoted(library));
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.out.find("part 2 of 3 of 'dozhd', but its other parts are missing"),
            std::string::npos)
      << verify.out;
}

}  // namespace
}  // namespace vexo
