// The commands that rewrite a container, on a disk with no room for the new copy: a small tmpfs
// in a mount namespace of the test's own, so no privilege is needed where user namespaces are
// allowed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using test::quoted;

// A word for sh that may itself hold quoted words.
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(disk);
    const std::string probe = "unshare --user --map-root-user --mount sh -c " +
                              shellWord("mount -t tmpfs -o size=64k tmpfs " + quoted(disk)) +
                              " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0)
      GTEST_SKIP() << "no mount namespace for a small disk (unshare --user --mount failed)";
  }

  // Runs the command on a 256 KiB disk that holds a library of two sample books in "books", filled
  // up to its last bytes; what the library was and is afterwards lands beside the disk.
  test::CommandRun onFullDisk(const std::string& arguments) const {
    // $1 the disk, $2 the command line, $3 where the results go, $4 the sample books.
    constexpr const char* kScript = R"(set -e
mount -t tmpfs -o size=256k tmpfs "$1"
mkdir "$1/books"
"$VEXO_CLI" add "$1/books" "$4/story-ru.txt" "$4/guide-en.txt" -q
cp "$1/books/1209.vbd" "$3/before.vbd"
dd if=/dev/zero of="$1/filler" bs=1k 2>/dev/null || true
set +e
sh -c "$2" >"$3/stdout.txt" 2>"$3/stderr.txt"
echo $? >"$3/status.txt"
cp "$1/books/1209.vbd" "$3/after.vbd"
ls -A "$1/books" >"$3/entries.txt")";
    const std::string command =
        "VEXO_CLI=" + quoted(VEXO_CLI_PATH) + " unshare --user --map-root-user --mount sh -c " +
        shellWord(kScript) + " sh " + quoted(disk) + " " +
        shellWord(quoted(VEXO_CLI_PATH) + " " + arguments) + " " + quoted(folder.path()) + " " +
        quoted(std::filesystem::path(VEXO_SOURCE_DIR) / "samples") + " </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return {std::atoi(test::fileText(folder / "status.txt").c_str()),
            test::fileText(folder / "stdout.txt"), test::fileText(folder / "stderr.txt")};
  }

  test::TempFolder folder;
  std::filesystem::path disk = folder / "disk";
};

TEST_F(FullDiskTest, ACommandThatRewritesAContainerSaysWhatToDoAndChangesNothing) {
  const struct {
    std::string arguments;
    std::string command;
    std::string outcome;
  } cases[] = {
      {"remove " + quoted(disk / "books") + " --number 1", "vexobook remove",
       "nothing was removed"},
      {"add " + quoted(disk / "books") + " " +
           quoted(std::filesystem::path(VEXO_SOURCE_DIR) / "samples" / "guide-ru.txt"),
       "vexobook add", "nothing was added"},
  };
  for (const auto& c : cases) {
    const test::CommandRun run = onFullDisk(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    const std::string library = (disk / "books" / "1209.vbd").string();
    EXPECT_NE(run.errors.find(c.command + ": cannot write " + library +
                              ": the disk is full. The new file is written beside the old one "
                              "before it takes its place, so the disk needs room for both: free "
                              "some space and run the command again; " +
                              c.outcome),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(test::readBytes(folder / "after.vbd"), test::readBytes(folder / "before.vbd"))
        << c.arguments;
    EXPECT_EQ(test::fileText(folder / "entries.txt"), "1209.vbd\n") << c.arguments;
  }
}

}  // namespace
}  // namespace vexo
