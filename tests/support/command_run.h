// Runs the vexobook command as a user would, capturing its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vexo::test {

struct CommandRun {
  int status;
  std::string out;
  std::string errors;
};

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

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
