// A shell script run by bash on a pseudo-terminal of a given size, in a session of its own with
// the pseudo-terminal as its controlling terminal, the test typing into it and reading what it
// writes.
#pragma once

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
#include <string>

namespace vexo::test {

// Long enough for a sanitizer build on a busy machine; a run that works takes well under a second.
inline constexpr auto kTerminalPatience = std::chrono::seconds(30);

class TerminalSession {
 public:
  explicit TerminalSession(const std::string& script, int columns = 120, int rows = 60) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    const std::string slaveName = ptsname(master_);
    resize(columns, rows);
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

  // The kernel tells the terminal's foreground processes by SIGWINCH.
  void resize(int columns, int rows) {
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0,
                       0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The terminal's modes as the program on it has set them (the two ends share them).
  termios modes() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }
  // Reads the output until `text` has appeared `count` times in all since `from`; false after
  // kTerminalPatience.
  bool waitFor(const std::string& text, int count = 1, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + kTerminalPatience;
    while (occurrences(text, from) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return occurrences(text, from) >= count;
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
  int occurrences(const std::string& text, std::size_t from) const {
    int count = 0;
    for (std::size_t at = output_.find(text, from); at != std::string::npos;
         at = output_.find(text, at + 1))
      ++count;
    return count;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  std::string output_;
};

}  // namespace vexo::test
