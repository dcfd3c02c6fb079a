// vexobook serve as a user runs it: the address it prints with its token, what the browser gets
// there, and Ctrl-C, which stops it cleanly with the handheld's place saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

// Runs the server as a child process, reads what it prints through a pipe and talks to it over
// HTTP on the port it announced. The first test follows one session in order: printed lines,
// token, cookie, key presses, SIGINT, exit status. It then replays the same keys with the read
// command on a twin library and compares the two saved states byte for byte. The second test
// expects the command to fail by itself, so it runs it to its end and checks status and messages.
extern char** environ;

namespace vexo::test {
namespace {

// The server, run as a program of its own, its output read line by line.
class ServeProgram {
 public:
  // Only standard output is redirected into the pipe; the child's errors go where the test's own
  // go.
  explicit ServeProgram(const std::filesystem::path& library) {
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    // Named strings keep the pointers in argv valid until the spawn has returned.
    const std::string program = VEXO_CLI_PATH, library_ = library.string();
    const char* argv[] = {program.c_str(), "serve", "--library", library_.c_str(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                      environ) != 0)
      std::abort();
    // The parent's write end is closed next: while it stayed open, reading after the child's exit
    // would block instead of meeting the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    out_ = ::fdopen(ends[0], "r");
  }
  // A failed ASSERT leaves the test early with the child still running; it is then killed and
  // reaped here. After a stop, pid_ is -1 and no second signal goes out.
  ~ServeProgram() {
    if (pid_ > 0) stop(SIGKILL);
    std::fclose(out_);
  }
  ServeProgram(const ServeProgram&) = delete;
  ServeProgram& operator=(const ServeProgram&) = delete;

  // Blocks until a line comes and keeps its newline; at the end of the output it returns an empty
  // string.
  std::string line() {
    char buffer[4096];
    return std::fgets(buffer, sizeof buffer, out_) ? buffer : "";
  }
  // The exit status after the signal.
  int stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // Death by a signal is told as a shell tells it, so SIGKILL (9) gives 137, and a server killed
    // by SIGINT would give 130, not 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
};

TEST(ServeCommandTest, PrintsItsAddressWithATokenAndStopsCleanlyOnCtrlC) {
  TempFolder scratch;
  const std::filesystem::path library = scratch / "library";
  std::filesystem::create_directory(library);
  std::filesystem::copy(std::filesystem::path(VEXO_BUILD_DIR) / "sample-library/1209.vbd", library);
  // Copied before the server starts, so that both libraries begin without the place this session
  // saves.
  std::filesystem::copy(library, scratch / "copy");
  ServeProgram serve(library);
  EXPECT_EQ(serve.line(), "Serving " + library.string() + " at\n");
  const std::string address = serve.line();
  // The matches point into `address`, which therefore has to outlive them.
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(
      address, parts, std::regex(R"(    http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})\n)")))
      << address;
  EXPECT_EQ(serve.line(), "Press Ctrl-C to stop.\n");
  httplib::Client browser("127.0.0.1", std::stoi(parts[1]));
  // The client follows no redirect by default, so the 303 itself is seen; its cookie then stands
  // in for the token in the key presses.
  const httplib::Result first = browser.Get(("/?token=" + parts[2].str()).c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  for (const char* key : {"select", "next", "next"}) {
    const httplib::Result pressed =
        browser.Post((std::string("/api/handheld/key?key=") + key).c_str(),
                     {{"Cookie", first->get_header_value("Set-Cookie")}}, "", "text/plain");
    ASSERT_TRUE(pressed);
    EXPECT_EQ(pressed->status, 200);
  }
  EXPECT_EQ(serve.stop(SIGINT), 0);
  // The pipe still holds what the child wrote before it exited, so this line can be read after the
  // wait.
  EXPECT_EQ(serve.line(), "Stopped.\n");
  // The reader was closed as the firmware closes it, saving the place that read saves.
  ASSERT_EQ(runVexobook("read --library " + quoted(scratch / "copy") + " --keys 'select next next'",
                        scratch.path())
                .status,
            0);
  EXPECT_EQ(readBytes(library / "state.rms"), readBytes(scratch / "copy/state.rms"));
}

TEST(ServeCommandTest, AMissingLibraryOrATakenPortIsAnErrorNamingIt) {
  TempFolder scratch;
  const CommandRun missing =
      runVexobook("serve --library " + quoted(scratch / "nowhere"), scratch.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors, "vexobook serve: library folder '" + (scratch / "nowhere").string() +
                                "' does not exist or is no folder (create it first)\n");
  httplib::Server other;
  // The socket stays bound as long as `other` lives, which keeps the port taken during the run
  // below.
  const int port = other.bind_to_any_port("127.0.0.1");
  const CommandRun taken =
      runVexobook("serve --library " + quoted(scratch.path()) + " --port " + std::to_string(port),
                  scratch.path());
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(
      taken.errors.find("vexobook serve: cannot listen on 127.0.0.1 port " + std::to_string(port)),
      std::string::npos)
      << taken.errors;
}

}  // namespace
}  // namespace vexo::test
