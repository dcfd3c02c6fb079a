/*
 * Opens, fills and completes the one destination of a command. The constructor settles which of
 * three ways is taken: standard output, a staged file for a target that is regular or missing, or
 * a descriptor written in place; write and commit then go by the member that was set. Before a
 * file is staged, libraryFileAt follows the target to the file it names and asks whether it
 * belongs to the given library, what its bytes are and what it is called. A caller must end with
 * commit, since staged bytes reach the target only there.
 */
#include "tools/files/command_output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/library_files.h"
#include "storage/book_container.h"
#include "storage/record_store.h"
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
  // The terminating zero must fit too: where sun_path has 108 bytes, as on Linux, a path of 107 is
  // taken and one of 108 refused.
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

std::filesystem::path folderOf(const std::filesystem::path& path) {
  // A bare "out.txt" has an empty parent path, which would not name the current folder to the
  // calls that take it.
  return path.parent_path().empty() ? "." : path.parent_path();
}

// The file that writing `target` replaces or makes: the end of its chain of symbolic links (as
// the staged file takes it), in its folder as the kernel finds that, through links and "..".
// Nothing for what names no file in a folder, or a chain that never ends: neither is written.
std::optional<std::filesystem::path> fileWrittenAt(const std::filesystem::path& target) {
  constexpr int kMostLinks = 40;  // as the kernel allows
  std::filesystem::path current = target;
  std::error_code error;
  for (int links = 0; std::filesystem::is_symlink(current, error); ++links) {
    // Up to 40 links are followed; a path that is still a link after the 40th counts as an endless
    // chain.
    if (links == kMostLinks) return std::nullopt;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) return std::nullopt;
    // A relative link counts from the folder that holds it: "books/out" linked to "../new.txt"
    // gives "books/../new.txt", whose ".." is resolved below, after any link in "books".
    current = next.is_absolute() ? next : folderOf(current) / next;
  }
  const std::filesystem::path name = current.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  // Only the folder is resolved, since the loop has already followed the links of the last part.
  // The weak form also takes a folder that does not exist.
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(folderOf(current), error), error);
  if (error) return std::nullopt;
  return folder / name;
}

bool isContainerName(const std::string& name) {
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    if (name == common::numberedFileName(fileId)) return true;
  }
  return false;
}

// Whether `file` is, or would become, one of the files of `library`: the container that is the
// library, or a container or the state store of the library folder, by name or as the same file.
bool isFileOf(const std::filesystem::path& library, const std::filesystem::path& file) {
  std::error_code error;
  // Compares the files themselves, so hard links and other spellings of the path count too. A file
  // that does not exist yet gives false.
  if (std::filesystem::equivalent(library, file, error)) return true;
  if (!std::filesystem::is_directory(library, error)) return false;
  // For a file not yet there the name decides: a new "state.rms" in the library folder would
  // become its store, though there is no file to compare.
  const std::string name = file.filename().string();
  if ((name == common::kStateFileName || isContainerName(name)) &&
      std::filesystem::equivalent(file.parent_path(), library, error))
    return true;
  // Under another name, an existing file is still the library's when the library's own entry is a
  // link to it.
  if (std::filesystem::equivalent(library / common::kStateFileName, file, error)) return true;
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    if (std::filesystem::equivalent(library / common::numberedFileName(fileId), file, error))
      return true;
  }
  return false;
}

enum class LibraryContent { None, Container, StateStore };

// What the file holds of a library, told by its first or last bytes. Opened without waiting, so
// that a FIFO put in its place cannot hold the command.
LibraryContent libraryContentOf(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return LibraryContent::None;
  LibraryContent content = LibraryContent::None;
  struct stat status {};
  std::uint8_t first[kContainerMagicSize] = {};
  std::uint8_t last[sizeof kRecordStoreMagic] = {};
  // Asked of the open descriptor, not of the path, so that the answer is about the file whose
  // bytes are read.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t size = status.st_size;
    if (size >= static_cast<off_t>(sizeof first) &&
        ::pread(descriptor, first, sizeof first, 0) == static_cast<ssize_t>(sizeof first) &&
        std::memcmp(first, kContainerMagic, sizeof first) == 0) {
      content = LibraryContent::Container;
    } else if (size >= static_cast<off_t>(kRecordStoreTrailerSize) &&
               ::pread(descriptor, last, sizeof last, size - static_cast<off_t>(sizeof last)) ==
                   static_cast<ssize_t>(sizeof last) &&
               std::memcmp(last, kRecordStoreMagic, sizeof last) == 0) {
      content = LibraryContent::StateStore;
    }
  }
  ::close(descriptor);
  return content;
}

// Why writing `target` is refused: it is, or would become, a file of a library.
std::optional<std::string> libraryFileAt(const std::filesystem::path& target,
                                         const std::filesystem::path& library) {
  const std::optional<std::filesystem::path> file = fileWrittenAt(target);
  if (!file) return std::nullopt;
  if (!library.empty() && isFileOf(library, *file)) {
    return target.string() + " is a file of the library " + library.string() +
           ": writing there would replace it; give another file";
  }
  std::error_code error;
  const std::string subject = std::filesystem::is_symlink(target, error)
                                  ? target.string() + " (a link to " + file->string() + ")"
                                  : target.string();
  // The content is asked before the name, so an existing container is refused as one whatever it
  // is called; a file that is missing or holds neither falls through to the name.
  switch (libraryContentOf(*file)) {
    case LibraryContent::Container:
      return subject +
             " is a book container (it begins with \"VBD1\"): writing there would replace it and "
             "its books; give another file";
    case LibraryContent::StateStore:
      return subject +
             " is a reader's state store (it ends with the store's trailer): writing there would "
             "replace the bookmarks it keeps; give another file";
    case LibraryContent::None:
      break;
  }
  const std::string name = file->filename().string();
  if (name == common::kStateFileName) {
    return subject +
           " is named as a library's state store (state.rms): the reader would take what is "
           "written there for its bookmarks; give another file";
  }
  if (isContainerName(name)) {
    return subject +
           " is named as a library's book container (1209.vbd to 121d.vbd): the reader would take "
           "what is written there for one; give another file";
  }
  return std::nullopt;
}

}  // namespace

CommandOutput::CommandOutput(const std::filesystem::path& target,
                             const std::filesystem::path& library)
    : name_(target.string()) {
  if (target == "-") {
    name_ = "standard output";
    standardOutput_ = true;
    return;
  }
  struct stat status {};
  // stat follows links, so a link to a device is written in place. When stat fails, as for a file
  // still to be made or a dangling link, the staged way is taken and `status` is not looked at.
  if (::stat(target.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
    // Asked before the staged file is made, so that a refusal leaves nothing beside the target.
    if (const std::optional<std::string> refusal = libraryFileAt(target, library))
      throw std::runtime_error(*refusal);
    staged_ = std::make_unique<StagedFile>(target);
    return;
  }
  if (S_ISDIR(status.st_mode)) failToOpen(name_, "it is a folder; name a file in it");
  // open cannot open a socket, so it is told apart here and connected.
  if (S_ISSOCK(status.st_mode)) {
    descriptor_ = connectedSocket(target);
    return;
  }
  // A FIFO waits here for its reader, as it does for any program that writes to one.
  descriptor_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) failToOpen(name_, std::strerror(errno));
}

// Defined here, where StagedFile is complete: the header only declares it, and the unique_ptr
// could not delete it there.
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
    // A pipe or socket may take only part: of 10 bytes with 4 written, the last 6 go round again.
    // An interrupted write took nothing and is repeated. A result of 0 sets no errno, so EIO
    // stands in for it.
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
    // fwrite may leave bytes in the buffer, so a full disk can show only at this flush. The stream
    // stays open, as it belongs to the whole process.
    if (std::fflush(stdout) != 0) fail(errno);
    return;
  }
  const int descriptor = descriptor_;
  // Cleared before the close, so that the destructor does not close the same number again when
  // this one fails, and a second commit does nothing.
  descriptor_ = -1;
  if (descriptor >= 0 && ::close(descriptor) != 0) fail(errno);
}

void CommandOutput::fail(int error) const {
  throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(error));
}

}  // namespace vexo::tools
