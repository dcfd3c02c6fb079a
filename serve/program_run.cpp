/*
 * Runs a program as a child process and returns its exit status and what it wrote. runProgram
 * gives the child the write ends of two pipes, closes its own copies, and has collect drain both
 * pipes before it waits for the exit. That order matters: a child blocked on a full pipe would
 * never end.
 */
#include "serve/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vexo::serve {
namespace {

// A pipe whose ends are closed when it goes; both ends close on exec, so that a program started
// by another thread meanwhile holds none of them open.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeEnd(int end) {
    // Marking the end as -1 keeps the destructor from closing a number that another thread may
    // have been given since.
    if (ends[end] >= 0) ::close(ends[end]);
    ends[end] = -1;
  }
};

// Reads both pipes to their ends.
void collect(Pipe& out, Pipe& err, ProgramResult& result, std::size_t outputLimit) {
  std::array<char, 65536> buffer;
  std::array<pollfd, 2> watched = {pollfd{out.ends[0], POLLIN, 0}, pollfd{err.ends[0], POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  const std::size_t limits[2] = {outputLimit, std::size_t{1} << 20};
  int open = 2;
  while (open > 0) {
    // Both pipes are watched together; reading one to its end first could leave the child stuck
    // writing to the other.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // poll skips negative descriptors; the pipe itself is closed by its Pipe.
        watched[i].fd = -1;
        --open;
        continue;
      }
      // With a limit of 100 and 90 bytes kept, a read of 30 adds 10; later reads add nothing but
      // still empty the pipe.
      const std::size_t room = limits[i] - std::min(limits[i], texts[i]->size());
      texts[i]->append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
  }
}

}  // namespace

ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, std::size_t outputLimit) {
  Pipe out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicates do not close on exec, unlike the pipe's own ends, so the child keeps just
  // these.
  posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.ends[1], STDERR_FILENO);
  // The server holds its signals back for the thread that stops it; the command takes them as
  // it would from the shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  const std::string name = program.string();
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) throw std::runtime_error("cannot run " + name + ": " + std::strerror(error));
  // While the server held a write end open, reading would never reach the end.
  out.closeEnd(1);
  err.closeEnd(1);

  ProgramResult result;
  collect(out, err, result, outputLimit);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit status 2 stays 2; signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace vexo::serve
