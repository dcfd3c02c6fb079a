// Runs a subcommand of vexobook as a program of its own, as a user would from the shell: the page
// then gets exactly what the command does and says, under the same library lock, and a command
// that fails or crashes on a bad book ends only its own process, never the server.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexo::serve {

struct ProgramResult {
  int status = 0;  // the exit status; 128 + N when signal N ended it
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, standard input empty, and collects what it writes. Standard
// output is kept to `outputLimit` bytes (the rest is read and dropped). Throws std::runtime_error
// when the program cannot be started.
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         std::size_t outputLimit = std::size_t{16} << 20);

}  // namespace vexo::serve
