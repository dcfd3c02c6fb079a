// The server of `vexobook serve`: the page, and the requests it makes of the library and the
// handheld. Every change to the library is a run of the command that makes it (add, remove),
// under the library's lock, so a command from the shell and the page never half-do anything
// together; the server's own changes go one at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace vexo::serve {

struct ServerSettings {
  std::filesystem::path library;
  std::filesystem::path program;  // the vexobook program, whose commands the server runs
  std::string listen = "127.0.0.1";
  int port = 0;       // 0: any free port
  std::string token;  // empty: a random one
};

class LibraryServer {
 public:
  // Throws std::runtime_error when the library is no folder.
  explicit LibraryServer(ServerSettings settings);
  ~LibraryServer();
  LibraryServer(const LibraryServer&) = delete;
  LibraryServer& operator=(const LibraryServer&) = delete;

  // Takes the port; throws std::runtime_error, naming the address, when it cannot.
  void bind();
  // Answers requests until stop(); from another thread.
  void run();
  void stop();

  int port() const;
  const std::string& token() const;
  // "http://127.0.0.1:8080/"
  std::string address() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vexo::serve
