// Progress of long work on stderr: on a terminal one line that keeps being rewritten; when
// stderr is no terminal, only the notes, a line each. -q makes it silent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::cli {

class Progress {
 public:
  // `command` begins every line, e.g. "vexobook add".
  Progress(std::string command, bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `subject` is being worked on: `what` ("converting"), `done` of `total` bytes or items (total
  // 0 when unknown).
  void update(const std::string& subject, std::string_view what, std::uint64_t done,
              std::uint64_t total, std::string_view unit = "bytes");
  // A line of its own, unless quiet (warnings and errors are printed by the caller, always).
  void note(const std::string& line);
  // Removes the rewritten line, so that what follows starts on a clean line.
  void clear();

 private:
  std::string command_;
  bool quiet_;
  bool terminal_;
  bool lineShown_ = false;
  std::string lastLine_;
};

}  // namespace vexo::cli
