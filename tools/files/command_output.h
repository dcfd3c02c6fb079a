// Where a command writes what it makes, named as the user named it: "-" is standard output. A
// regular file, new or old (or the file a symbolic link names), is replaced atomically: the bytes
// are staged beside it and renamed over it at the commit, so a failed run leaves it as it was.
// Anything else (a FIFO, a terminal or another device, a socket) is written in place and never
// replaced, so that whoever reads it gets the bytes.
//
// No output replaces or makes a file of a library, wherever the file is named from (through
// symbolic links and "..", as the kernel finds it): a file named as a library's book container
// (1209.vbd to 121d.vbd) or state store (state.rms), since the handheld takes any file by those
// names in a folder for one; a file that is a container (it begins with "VBD1") or a state store
// (it ends with the store's trailer) under another name, such as a container that is a library of
// its own or a container or store linked from a library folder; and one of the files of the
// library the command reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vexo::tools {

class StagedFile;

class CommandOutput {
 public:
  // Throws std::runtime_error naming the target when it cannot be opened (a folder, a missing
  // folder, a socket nobody listens on) or is a file of a library. `library` is the folder or
  // container the command reads, if any.
  explicit CommandOutput(const std::filesystem::path& target,
                         const std::filesystem::path& library = {});
  ~CommandOutput();
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  // Throws std::runtime_error naming the target when a write fails.
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);
  // Makes what was written the target's: flushes standard output, renames a staged file into
  // place, or closes the file written in place. Throws std::runtime_error when that fails.
  void commit();

  // "standard output", or the path as given.
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(int error) const;

  std::string name_;
  std::unique_ptr<StagedFile> staged_;
  int descriptor_ = -1;  // the file written in place
  bool standardOutput_ = false;
};

}  // namespace vexo::tools
