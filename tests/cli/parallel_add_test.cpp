// add converts a folder's books on several threads: what it says, in what order, what fails, what
// it finds as duplicates and what it stores are those of one thread, book after book.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

class ParallelAddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(shelf);
    for (int k = 1; k <= 12; ++k) {
      writeBytes(shelf / ("book " + std::to_string(k) + ".txt"),
                 generateRussianProse(2000 + 300 * static_cast<std::size_t>(k),
                                      static_cast<std::uint64_t>(k)));
    }
    // A book of many parts, one the font cannot show all of, one that fails, a copy of an
    // earlier book and a file that is no book.
    writeBytes(shelf / "book 13 long.txt", generateRussianProse(30'000, 13));
    writeBytes(shelf / "book 14 kana.txt", bytesOf("Текст и かな и ещё текст."));
    writeBytes(shelf / "book 15 empty.txt", {});
    std::filesystem::copy_file(shelf / "book 3.txt", shelf / "book 16 copy.txt");
    writeBytes(shelf / "cover.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13});
    // The library holds one of the folder's books already.
    writeBytes(scratch / "stored.txt", generateRussianProse(2600, 2));
    std::filesystem::create_directories(pristine);
    EXPECT_EQ(runVexobook("add -q " + quoted(pristine) + " " + quoted(scratch / "stored.txt"),
                          scratch.path())
                  .status,
              0);
  }

  static std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
  }

  struct Outcome {
    CommandRun run;
    std::map<std::string, std::vector<std::uint8_t>> library;
  };

  // add into a copy of the pristine library, with `options`.
  Outcome add(const std::string& options) const {
    const std::filesystem::path library = scratch / "library";
    std::filesystem::remove_all(library);
    std::filesystem::copy(pristine, library);
    Outcome outcome{
        runVexobook("add " + options + " " + quoted(library) + " " + quoted(shelf), scratch.path()),
        {}};
    for (const auto& entry : std::filesystem::directory_iterator(library))
      outcome.library[entry.path().filename().string()] = readBytes(entry.path());
    return outcome;
  }

  TempFolder scratch;
  std::filesystem::path shelf = scratch / "shelf";
  std::filesystem::path pristine = scratch / "pristine";
};

TEST_F(ParallelAddTest, SaysAndStoresWhatOneThreadDoes) {
  for (const char* options :
       {"--split 4K", "--split 4K --stop-on-error", "--replace", "--container-size 64K"}) {
    SCOPED_TRACE(options);
    const Outcome alone = add(std::string(options) + " --jobs 1");
    EXPECT_NE(alone.run.errors.find("[14/16] book 14 kana.txt"), std::string::npos)
        << alone.run.errors;
    for (const char* jobs : {"2", "5"}) {
      SCOPED_TRACE(jobs);
      const Outcome together = add(std::string(options) + " --jobs " + jobs);
      EXPECT_EQ(together.run.status, alone.run.status);
      EXPECT_EQ(together.run.out, alone.run.out);
      EXPECT_EQ(together.run.errors, alone.run.errors);
      EXPECT_TRUE(together.library == alone.library) << "the library differs";
    }
  }
}

TEST_F(ParallelAddTest, ABookThatFailsAmongManyIsReportedAndTheOthersAreAdded) {
  const Outcome outcome = add("-q --jobs 4");
  EXPECT_EQ(outcome.run.status, 1);
  EXPECT_EQ(outcome.run.errors,
            "vexobook add: warning: failed: " + (shelf / "book 15 empty.txt").string() +
                " is empty: it holds no text to show; check that it is the "
                "book you meant\n");
  const CommandRun list = runVexobook("list -q " + quoted(scratch / "library"), scratch.path());
  // The stored book, the twelve, the long one and the one in kana; not the copies.
  EXPECT_NE(list.out.find("\n14 books\n"), std::string::npos) << list.out;
}

TEST_F(ParallelAddTest, ABookOfTheRunIsADuplicateOfAnEarlierOneOrOfTheLibrarys) {
  const Outcome outcome = add("--jobs 4");
  EXPECT_NE(outcome.run.errors.find("vexobook add: skipped as a duplicate: " +
                                    (shelf / "book 2.txt").string() + ": the same text as book 1"),
            std::string::npos)
      << outcome.run.errors;
  EXPECT_NE(outcome.run.errors.find(
                "vexobook add: skipped as a duplicate: " + (shelf / "book 16 copy.txt").string() +
                ": the same text as " + (shelf / "book 3.txt").string() + "\n"),
            std::string::npos)
      << outcome.run.errors;
  EXPECT_NE(outcome.run.out.find("13 added, 2 skipped as duplicates, 1 failed"), std::string::npos)
      << outcome.run.out;
}

TEST(ParallelAddOptionTest, JobsTakesACountFromOne) {
  const TempFolder scratch;
  for (const char* jobs : {"0", "x", "3x", "-1", "257"}) {
    const CommandRun run =
        runVexobook("add --jobs " + std::string(jobs) + " " + quoted(scratch.path()) + " " +
                        quoted(scratch / "book.txt"),
                    scratch.path());
    EXPECT_EQ(run.status, 2) << jobs;
    EXPECT_NE(run.errors.find("vexobook add: --jobs takes a count from 1 to 256, not '" +
                              std::string(jobs) + "'"),
              std::string::npos)
        << run.errors;
  }
}

}  // namespace
}  // namespace vexo::test
