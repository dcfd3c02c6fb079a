// A library served by vexobook serve's server, in this process, on a free loopback port, its
// commands run by the vexobook program of this build; and raw requests over a socket of its own,
// for what no well-behaved client sends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "serve/library_server.h"

namespace vexo::test {

class ServedLibrary {
 public:
  explicit ServedLibrary(const std::filesystem::path& library, const std::string& token = "t0ken") {
    serve::ServerSettings settings;
    settings.library = library;
    settings.program = VEXO_CLI_PATH;
    settings.token = token;
    server_ = std::make_unique<serve::LibraryServer>(settings);
    server_->bind();
    answering_ = std::thread([this] { server_->run(); });
  }
  ~ServedLibrary() {
    server_->stop();
    answering_.join();
  }
  ServedLibrary(const ServedLibrary&) = delete;
  ServedLibrary& operator=(const ServedLibrary&) = delete;

  int port() const { return server_->port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string cookie() const {
    return "vexobook_" + std::to_string(port()) + "=" + server_->token();
  }
  // A client that has visited once: it sends the cookie.
  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port());
    client.set_default_headers({{"Cookie", cookie()}});
    client.set_read_timeout(120, 0);
    return client;
  }
  // A client that sends nothing of its own.
  httplib::Client stranger() const { return httplib::Client("127.0.0.1", port()); }

  // Sends `bytes` as they are and returns what came back before the server closed the
  // connection; or, when `hangUp`, closes it at once, as a browser closed midway does.
  std::string rawRequest(const std::string& bytes, bool hangUp = false) const {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval patience{60, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string answer;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      std::size_t sent = 0;
      while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      char buffer[4096];
      if (hangUp) {
        ::close(socket);
        return answer;
      }
      for (ssize_t n; (n = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(socket);
    return answer;
  }

 private:
  std::unique_ptr<serve::LibraryServer> server_;
  std::thread answering_;
};

}  // namespace vexo::test
