/*
 * Runs the library's web server until a signal asks it to end. The settings are gathered and the
 * stop signals blocked before any thread is started; then the server is bound, its address
 * printed, and its answering loop run in a second thread. The calling thread meanwhile sleeps
 * until a signal comes, stops the server and waits for the loop to return. An optional third
 * thread opens the browser and is left to itself.
 */
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "common/command_report.h"
#include "serve/library_server.h"
#include "serve/program_run.h"
#include "tools/library/book_choice.h"

namespace vexo::cli {

int runServe(Arguments arguments) {
  const common::CommandReport report("vexobook serve");
  OptionParser parser(
      report, "vexobook serve [--library DIR] [--port N] [--listen ADDR] [--open]",
      "Serves the library in a web browser: its books as list shows them, adding (drop files\n"
      "or folders on the page), removing, extracting and verifying them, a page of a book as\n"
      "the handheld shows it, and the handheld itself, running the reader on the library with\n"
      "its saved state, as read does. Every change is made by the command that makes it, under\n"
      "the library's lock. The server prints its address with an access token, which a browser\n"
      "keeps in a cookie after the first visit; a request without it, or naming another host,\n"
      "is refused. Ctrl-C stops the server.");
  const std::string* library =
      parser.value("--library", "DIR", "the library folder (default: the current folder)");
  const std::string* portText =
      parser.value("--port", "N", "the port, 1 to 65535 (default: a free one)");
  const std::string* listen = parser.value(
      "--listen", "ADDR",
      "the address to listen on (default 127.0.0.1, this computer only; 0.0.0.0 for every "
      "network)");
  const bool* open = parser.flag("--open", "open the address in the browser (xdg-open)");
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (!parser.positionals()->empty())
    return parser.usageError("unexpected argument '" + parser.positionals()->front() + "'");
  serve::ServerSettings settings;
  settings.library =
      library->empty() ? std::filesystem::path(".") : std::filesystem::path(*library);
  if (!listen->empty()) settings.listen = *listen;
  if (!portText->empty()) {
    const std::optional<std::int32_t> port = tools::positiveNumberOf(*portText);
    if (!port || *port > 65535)
      return parser.usageError("--port takes a number from 1 to 65535, not '" + *portText + "'");
    settings.port = *port;
  }
  std::error_code error;
  // On Linux this link leads to the file of the running program.
  settings.program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return report.fail("cannot find this program's own file: " + error.message());

  // Ctrl-C and the like are taken by a thread of their own, which stops the server; every other
  // thread, the server's and the programs it starts, is spared them.
  sigset_t stopping;
  sigemptyset(&stopping);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, signal);
  // A new thread inherits the mask of the one that starts it, so this has to come before the first
  // thread. sigwait() below also needs the signals blocked, or their default action would end the
  // process.
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  // A browser that goes away mid-answer is an error of that answer's write, not the server's end.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    serve::LibraryServer server(settings);
    // The address is asked for only after binding, since without --port the number is not known
    // earlier.
    server.bind();
    const std::string address = server.address() + "?token=" + server.token();
    std::printf("Serving %s at\n    %s\nPress Ctrl-C to stop.\n",
                std::filesystem::absolute(settings.library).string().c_str(), address.c_str());
    // Output to a pipe or file is held in a buffer, and without the flush the address could stay
    // there for as long as the server runs.
    std::fflush(stdout);
    std::thread answering([&server] { server.run(); });
    if (*open) {
      // The address is copied, as the detached thread may outlive this block. The exception is
      // caught inside, because one that leaves a thread's function ends the whole program.
      std::thread([address] {
        try {
          serve::runProgram("/usr/bin/xdg-open", {address});
        } catch (const std::exception&) {
          // The address is printed: the user can open it.
        }
      }).detach();
    }
    int signal = 0;
    sigwait(&stopping, &signal);
    // The order matters: join() returns only once run() has, and stop() is what ends it. The join
    // also keeps the server alive for as long as the thread refers to it.
    server.stop();
    answering.join();
    std::printf("Stopped.\n");
  } catch (const std::exception& thrown) {
    return report.fail(thrown.what());
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
