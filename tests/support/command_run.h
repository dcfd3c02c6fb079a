// Runs the vexobook command as a user would, capturing its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vexo::test {

struct CommandRun {
  int status;
  std::string out;
  std::string errors;
};

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// `arguments` with each stand-in (such as "LIB") replaced by its path, quoted; a path is never
// searched for stand-ins in turn.
inline std::string withPathsFor(
    const std::string& arguments,
    const std::vector<std::pair<std::string, std::filesystem::path>>& standIns) {
  std::string text;
  for (std::size_t at = 0; at < arguments.size();) {
    bool replaced = false;
    for (const auto& [name, path] : standIns) {
      if (arguments.compare(at, name.size(), name) != 0) continue;
      text += quoted(path);
      at += name.size();
      replaced = true;
      break;
    }
    if (!replaced) text += arguments[at++];
  }
  return text;
}

inline std::string fileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = readBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Runs a shell command line, its last command's input closed unless `closedInput` is false, and
// its output and errors landing in files of `scratch`.
inline CommandRun runCommandLine(const std::string& line, const std::filesystem::path& scratch,
                                 bool closedInput = true) {
  const std::string command = line + " >" + quoted(scratch / "stdout.txt") + " 2>" +
                              quoted(scratch / "stderr.txt") + (closedInput ? " </dev/null" : "");
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(scratch / "stdout.txt"),
          fileText(scratch / "stderr.txt")};
}

// `arguments` go to a shell, so quote paths with quoted(); the output lands in scratch.
inline CommandRun runVexobook(const std::string& arguments, const std::filesystem::path& scratch) {
  return runCommandLine(quoted(VEXO_CLI_PATH) + " " + arguments, scratch);
}

}  // namespace vexo::test
