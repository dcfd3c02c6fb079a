// Random requests to vexobook serve's server, in this process on a loopback port, against a
// scratch library: routes, parameters, uploads, bodies cut off by a hang-up. The server must
// answer every request that it is not hung up on, go on answering after each, and write nothing
// outside the library folder but its own temporary files.
//
// The input's first byte chooses: bit 0, hang up once the bytes are sent; bit 1, the Host and
// Cookie headers that pass the access checks go after the first line, so that the rest reaches
// the routes, and the connection closes after the answer. "{H}" and "{C}" in the input stand
// for the host and the cookie.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "serve/library_server.h"

namespace vexo::fuzz {
namespace {

// Books added by the inputs pile up; past this the library starts empty again.
constexpr std::uintmax_t kLargestLibrary = std::uintmax_t{4} << 20;

struct Served {
  std::filesystem::path root;  // holds the library and nothing else
  std::filesystem::path library;
  std::unique_ptr<serve::LibraryServer> server;
  std::thread answering;
  std::string host, cookie;

  Served() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vexobook-serve-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch folder");
    root = pattern;
    library = root / "library";
    std::filesystem::create_directory(library);
    serve::ServerSettings settings;
    settings.library = library;
    settings.program = VEXO_CLI_PATH;
    settings.token = "fuzz";
    server = std::make_unique<serve::LibraryServer>(settings);
    server->bind();
    answering = std::thread([this] { server->run(); });
    host = "127.0.0.1:" + std::to_string(server->port());
    cookie = "vexobook_" + std::to_string(server->port()) + "=fuzz";
  }
};

Served& served() {
  static Served* instance = new Served();
  return *instance;
}

// An answer's head and as much body as it announces: the server may keep the connection open
// for another request.
bool wholeAnswer(const std::string& answer) {
  const std::size_t headEnd = answer.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const std::size_t length = answer.find("Content-Length: ");
  if (length == std::string::npos || length > headEnd) return true;
  const std::size_t announced = std::strtoull(answer.c_str() + length + 16, nullptr, 10);
  return answer.size() - headEnd - 4 >= announced;
}

std::string answerTo(const std::string& bytes, bool hangUp) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(served().server->port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A body shorter than it says keeps the server waiting for the rest; the next input goes on.
  timeval patience{2, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  std::string answer;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    fail("the server no longer takes connections");
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (!hangUp) {
    char buffer[4096];
    for (ssize_t n; !wholeAnswer(answer) && (n = ::recv(socket, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(socket);
  return answer;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

void checkNothingWrittenOutside() {
  for (const auto& entry : std::filesystem::directory_iterator(served().root))
    check(entry.path() == served().library, "a file was written beside the library");
  std::uintmax_t size = 0;
  for (const auto& entry : std::filesystem::directory_iterator(served().library)) {
    check(entry.is_regular_file(), "the library holds something that is not a file");
    size += entry.file_size();
  }
  if (size > kLargestLibrary) {
    for (const auto& entry : std::filesystem::directory_iterator(served().library))
      std::filesystem::remove(entry.path());
  }
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo::fuzz;
  if (size == 0) return 0;
  Served& server = served();
  const bool hangUp = (data[0] & 1) != 0;
  const bool passChecks = (data[0] & 2) != 0;
  std::string request(reinterpret_cast<const char*>(data + 1), size - 1);
  replaceAll(request, "{H}", server.host);
  replaceAll(request, "{C}", server.cookie);
  if (passChecks) {
    const std::size_t lineEnd = request.find("\r\n");
    const std::string headers =
        "Host: " + server.host + "\r\nCookie: " + server.cookie + "\r\nConnection: close\r\n";
    request.insert(lineEnd == std::string::npos ? request.size() : lineEnd + 2,
                   lineEnd == std::string::npos ? "\r\n" + headers : headers);
  }
  const std::string answer = answerTo(request, hangUp);
  if (!hangUp && !answer.empty()) check(answer.starts_with("HTTP/1.1 "), "an answer is no HTTP");
  const std::string alive =
      answerTo("GET /api/stamp HTTP/1.1\r\nHost: " + server.host + "\r\nCookie: " + server.cookie +
                   "\r\nConnection: close\r\n\r\n",
               false);
  check(alive.starts_with("HTTP/1.1 200"), "the server stopped answering");
  checkNothingWrittenOutside();
  return 0;
}
