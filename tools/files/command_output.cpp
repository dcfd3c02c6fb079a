#include "tools/files/command_output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tools/files/atomic_file.h"

namespace vexo::tools {
namespace {

[[noreturn]] void failToOpen(const std::string& name, const std::string& cause) {
  throw std::runtime_error("cannot write " + name + ": " + cause);
}

// A socket is written by connecting to it, as a stream.
int connectedSocket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    failToOpen(text, "the path of a socket can be at most " +
                         std::to_string(sizeof address.sun_path - 1) + " bytes long");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) failToOpen(text, std::strerror(errno));
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int cause = errno;
    ::close(descriptor);
    failToOpen(text, std::string("cannot connect to the socket: ") + std::strerror(cause));
  }
  return descriptor;
}

}  // namespace

CommandOutput::CommandOutput(const std::filesystem::path& target) : name_(target.string()) {
  if (target == "-") {
    name_ = "standard output";
    standardOutput_ = true;
    return;
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
    staged_ = std::make_unique<StagedFile>(target);
    return;
  }
  if (S_ISDIR(status.st_mode)) failToOpen(name_, "it is a folder; name a file in it");
  if (S_ISSOCK(status.st_mode)) {
    descriptor_ = connectedSocket(target);
    return;
  }
  // A FIFO waits here for its reader, as it does for any program that writes to one.
  descriptor_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) failToOpen(name_, std::strerror(errno));
}

CommandOutput::~CommandOutput() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void CommandOutput::write(std::span<const std::uint8_t> bytes) {
  if (staged_) {
    staged_->write(bytes);
    return;
  }
  if (standardOutput_) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) fail(errno);
    return;
  }
  if (descriptor_ < 0) throw std::logic_error("write to a committed output");
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(written < 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void CommandOutput::write(std::string_view text) {
  write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void CommandOutput::commit() {
  if (staged_) {
    staged_->commit();
    return;
  }
  if (standardOutput_) {
    if (std::fflush(stdout) != 0) fail(errno);
    return;
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (descriptor >= 0 && ::close(descriptor) != 0) fail(errno);
}

void CommandOutput::fail(int error) const {
  throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(error));
}

}  // namespace vexo::tools
