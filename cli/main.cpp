// vexobook: the simulator and the book tool behind one command.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

void printUsage(std::FILE* out) {
  std::fprintf(out, "usage: vexobook COMMAND [ARGS...]\n\ncommands:\n");
  for (const vexo::cli::Command& command : vexo::cli::commands()) {
    std::fprintf(out, "  %-12.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  }
  std::fprintf(out, "\n'vexobook COMMAND --help' tells more about each command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // With no command (or only options of read), open the reader in the terminal.
  const bool asksForHelp = !arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h");
  if (arguments.empty() || (arguments[0].starts_with("--") && !asksForHelp)) {
    arguments.insert(arguments.begin(), "read");
  }
  if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
    printUsage(stdout);
    return 0;
  }
  for (const vexo::cli::Command& command : vexo::cli::commands()) {
    if (command.name == arguments[0]) {
      return command.run(vexo::cli::Arguments(arguments).subspan(1));
    }
  }
  std::fprintf(stderr, "vexobook: unknown command '%s'\n\n", arguments[0].c_str());
  printUsage(stderr);
  return 2;
}
