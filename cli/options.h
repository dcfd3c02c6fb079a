// A small command-line parser shared by the subcommands: options with values, flags,
// positional arguments, --help, --version, "--" to end the options, and usage errors that say
// what to do.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/command_report.h"

namespace vexo::cli {

class OptionParser {
 public:
  // `usage` begins with the command as `report` names it: "vexobook add DIR|CONTAINER BOOK...".
  OptionParser(const common::CommandReport& report, std::string usage, std::string description);

  // The returned pointers stay valid for the parser's lifetime; values are empty when absent.
  const std::string* value(std::string name, std::string placeholder, std::string help);
  const std::vector<std::string>* values(std::string name, std::string placeholder,
                                         std::string help);
  const bool* flag(std::string name, std::string help);
  // Positional arguments, in order.
  const std::vector<std::string>* positionals();

  // -1 when parsing succeeded and the command should go on; otherwise the exit status to return
  // (0 after --help or --version, 2 after a usage error, which has been printed). Arguments after
  // "--" are positional, whatever they begin with.
  int parse(Arguments arguments);
  // Prints the message and the way to the help to stderr; returns 2.
  int usageError(const std::string& message) const { return report_.usageError(message); }
  void printHelp() const;
  // Called instead of the usual usage error for an option the command does not know; returns the
  // exit status.
  void onUnknownOption(std::function<int(const std::string& name)> handler) {
    unknownOption_ = std::move(handler);
  }

 private:
  struct Option {
    std::string name;
    std::string placeholder;  // empty for a flag
    std::string help;
    std::string* value = nullptr;
    std::vector<std::string>* values = nullptr;
    bool* set = nullptr;
  };
  common::CommandReport report_;
  std::string usage_;
  std::string description_;
  std::vector<Option> options_;
  std::deque<std::string> valueStorage_;
  std::deque<std::vector<std::string>> listStorage_;
  std::deque<bool> flagStorage_;
  std::vector<std::string> positionals_;
  std::function<int(const std::string&)> unknownOption_;
};

}  // namespace vexo::cli
