// vexobook: the simulator and the book tool behind one command.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/committed_change.h"
#include "cli/version.h"
#include "common/command_report.h"

namespace {

// The match is exact, so neither abbreviations nor another letter case are found. Both callers
// turn nullptr into a usage error.
const vexo::cli::Command* commandNamed(const std::string& name) {
  for (const vexo::cli::Command& command : vexo::cli::commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void printUsage() {
  std::printf(
      "Usage: vexobook [COMMAND] [ARGS...]\n\n"
      "The VexoBook e-book reader on a simulated handheld, and the tool that makes its libraries.\n"
      "Without a command, or with only options, it runs `vexobook read`: the reader in this\n"
      "terminal, on the bundled sample library.\n\n"
      "Commands:\n");
  for (const vexo::cli::Command& command : vexo::cli::commands()) {
    // `%.*s` takes the length as an argument, so the text needs no terminating null. A name
    // shorter than 12 characters is padded to keep the summaries in one column.
    std::printf("  %-12.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                static_cast<int>(command.summary.size()), command.summary.data());
  }
  // Help is answered before the command table is searched, so its row is added by hand.
  std::printf("  %-12s %s\n", "help", "show the help of a command: vexobook help COMMAND");
  std::printf(
      "\nOptions:\n  %-12s %s\n  %-12s %s\n\n"
      "'vexobook COMMAND --help' tells more about each command. The exit status is 0 on\n"
      "success, 1 on bad input and 2 on wrong usage.\n",
      "-h, --help", "show this help", "--version", "show the version");
}

// `vexobook help [COMMAND]`; its own help is the list of commands.
int runHelp(const std::vector<std::string>& arguments) {
  const vexo::common::CommandReport report("vexobook help");
  // arguments[0] is "help" itself, so a command name would be arguments[1]; the size test has to
  // come first, because that element may not exist.
  if (arguments.size() == 1 || arguments[1] == "--help" || arguments[1] == "-h") {
    printUsage();
    return vexo::common::kExitSuccess;
  }
  if (arguments.size() > 2) return report.usageError("expected at most one COMMAND");
  const vexo::cli::Command* command = commandNamed(arguments[1]);
  if (command == nullptr) return report.usageError("unknown command '" + arguments[1] + "'");
  // The command prints its own help, just as if the user had typed `vexobook COMMAND --help`.
  const std::vector<std::string> help = {"--help"};
  return command->run(help);
}

int run(const std::vector<std::string>& arguments, std::string& commandName) {
  if (!arguments.empty()) {
    if (arguments[0] == "--help" || arguments[0] == "-h") {
      printUsage();
      return vexo::common::kExitSuccess;
    }
    if (arguments[0] == "--version") {
      vexo::cli::printVersion();
      return vexo::common::kExitSuccess;
    }
    if (arguments[0] == "help") {
      commandName = "vexobook help";
      return runHelp(arguments);
    }
  }
  // With no command, or only options of read, open the reader in the terminal.
  const bool readByDefault = arguments.empty() || arguments[0].starts_with("-");
  const std::string name = readByDefault ? "read" : arguments[0];
  const vexo::cli::Command* command = commandNamed(name);
  if (command == nullptr) return vexo::cli::unknownCommandOrOption(name);
  commandName = "vexobook " + name;
  if (readByDefault) return vexo::cli::runReadByDefault(arguments);
  return command->run(vexo::cli::Arguments(arguments).subspan(1));
}

// What was printed must have reached standard output: a full disk or another write error fails the
// command. A command that failed already has said why (a failing -o - among them), unless it had
// changed the library by then: the user must learn that the change was made.
int closeStandardOutput(const std::string& commandName, int status) {
  const bool failedEarlier = std::ferror(stdout) != 0;
  errno = 0;
  const std::string& change = vexo::cli::committedChange();
  if ((std::fclose(stdout) == 0 && !failedEarlier) ||
      (status != vexo::common::kExitSuccess && change.empty())) {
    return status;
  }
  const std::string cause = errno != 0 ? std::strerror(errno) : "a write failed";
  const vexo::common::CommandReport report(commandName);
  if (change.empty()) {
    report.fail("cannot write standard output: " + cause);
  } else {
    report.fail(change + ", but could not write to standard output: " + cause);
  }
  return vexo::common::kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandName = "vexobook";
  const int status = run(std::vector<std::string>(argv + 1, argv + argc), commandName);
  return closeStandardOutput(commandName, status);
}
