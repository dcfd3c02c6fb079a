// The reader in a terminal, as a user meets it: started by a shell with job control on a
// pseudo-terminal, suspended with Ctrl-Z, brought back with fg, ended with Ctrl-C.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"

namespace vexo::test {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h";
constexpr char kCtrlC = 0x03;
constexpr char kCtrlZ = 0x1A;
// Long enough for a sanitizer build on a busy machine; a run that works takes well under a second.
constexpr auto kPatience = std::chrono::seconds(30);

// A shell script run by bash on a pseudo-terminal of 120x60, the test typing into it.
class TerminalSession {
 public:
  explicit TerminalSession(const std::string& script) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    const std::string slaveName = ptsname(master_);
    const winsize size{60, 120, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    const char* argv[] = {"bash", "--norc", "--noprofile", "-c", script.c_str(), nullptr};
    child_ = fork();
    if (child_ == 0) {
      // The new session's first terminal becomes its controlling terminal.
      setsid();
      const int slave = open(slaveName.c_str(), O_RDWR);
      if (slave < 0) _exit(127);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      dup2(slave, STDERR_FILENO);
      close(slave);
      close(master_);
      execv("/bin/bash", const_cast<char* const*>(argv));
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (child_ > 0 && !exited_) {
      kill(-child_, SIGKILL);
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Reads the output until `text` has appeared `count` times in all; false after kPatience.
  bool waitFor(const std::string& text, int count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (occurrences(text) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return occurrences(text) >= count;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  const std::string& output() const { return output_; }
  // The shell's exit status.
  int finish() {
    int status = 0;
    waitpid(child_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int occurrences(const std::string& text) const {
    int count = 0;
    for (std::size_t at = output_.find(text); at != std::string::npos;
         at = output_.find(text, at + 1))
      ++count;
    return count;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  std::string output_;
};

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeContainer(library.path(), 0x1209,
                   {{"one", "Book one", "", "", "", numberedLines(30)},
                    {"two", "Book two", "", "", "", numberedLines(30)}});
  }
  std::string readCommand() const {
    return quoted(VEXO_CLI_PATH) + " read --library " + quoted(library.path());
  }
  std::string selectedBookId() const {
    const std::vector<std::uint8_t> state = readBytes(library / "state.rms");
    if (state.size() < 18) return "<none>";
    const char* id = reinterpret_cast<const char*>(state.data() + 8);
    return std::string(id, strnlen(id, 10));
  }
  TempFolder library;
};

TEST_F(TerminalSessionTest, CtrlZGivesTheShellItsTerminalAndFgTakesItBackRedrawn) {
  // Between the stop and fg the script prints the terminal's modes as the shell finds them.
  TerminalSession session(
      "set -m\n" + readCommand() +
      "\n"
      "echo \"modes:$(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' "
      "| tr '\\n' ' ')\"\n"
      "fg\n"
      "echo \"status=$?\"\n");
  ASSERT_TRUE(session.waitFor(kEnterScreen)) << session.output();
  session.type(std::string(1, kCtrlZ));
  ASSERT_TRUE(session.waitFor("modes:icanon echo \r\n")) << session.output();
  const std::size_t stopped = session.output().size();
  ASSERT_TRUE(session.waitFor(kEnterScreen, 2)) << session.output().substr(stopped);
  // Back in its own modes, the reader takes keys without Enter: Space, then q.
  session.type(" q");
  ASSERT_TRUE(session.waitFor("status=0\r\n")) << session.output().substr(stopped);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(selectedBookId(), "two");
}

TEST_F(TerminalSessionTest, CtrlCEndsTheReaderWithStatus130AndGivesTheTerminalBack) {
  TerminalSession session(readCommand() +
                          "\necho \"status=$? modes:$(stty -a | tr ' ;' '\\n\\n' "
                          "| grep -xE -- '-?(icanon|echo)' | tr '\\n' ' ')\"\n");
  ASSERT_TRUE(session.waitFor(kEnterScreen)) << session.output();
  session.type(std::string(1, kCtrlC));
  EXPECT_TRUE(session.waitFor("status=130 modes:icanon echo \r\n")) << session.output();
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace vexo::test
