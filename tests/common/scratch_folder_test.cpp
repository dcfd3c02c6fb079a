// Scratch folders that killed runs leave behind are removed by the next run; a live run's never.
#include "common/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"

namespace vexo {
namespace {

// Runs the test with TMPDIR in a folder of its own.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("TMPDIR");
    if (previous) previous_ = previous;
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
  }
  void TearDown() override {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  test::TempFolder temporary;
  std::optional<std::string> previous_;
};

TEST_F(ScratchFolderTest, ANewFolderRemovesTheFoldersOfKilledRunsOnly) {
  // A run killed with its folder and a file in it.
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    common::ScratchFolder scratch;
    test::writeBytes(scratch.file("book.txt"), test::bytesOf("device text"));
    std::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  const std::set<std::string> left = entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->rfind("vexobook-" + std::to_string(killed) + "-", 0), 0u);

  // A live run, waiting until told to end.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    close(ready[0]);
    close(done[1]);
    common::ScratchFolder scratch;
    char byte = 'r';
    if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) < 0) _exit(2);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  // What is no scratch folder of a dead owner: a test's folder, and a folder named for the dead
  // pid that a live process still holds locked (a run in another pid namespace).
  std::filesystem::create_directory(temporary / "vexobook-test-Ab12Cd");
  const std::filesystem::path locked =
      temporary / ("vexobook-" + std::to_string(killed) + "-Ab12Cd");
  std::filesystem::create_directory(locked);
  const int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  std::set<std::string> expected = entries();
  expected.erase(*left.begin());
  {
    const common::ScratchFolder scratch;
    std::set<std::string> now = entries();
    now.erase(scratch.path().filename().string());
    EXPECT_EQ(now, expected);
  }
  EXPECT_EQ(entries(), expected);

  ::close(lock);
  close(done[1]);
  close(ready[0]);
  ASSERT_EQ(waitpid(live, &status, 0), live);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace vexo
