// A small command-line parser shared by the subcommands: options with values, flags,
// positional arguments, --help, and usage errors that say what to do.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace vexo::cli {

class OptionParser {
 public:
  OptionParser(std::string usage, std::string description);

  // The returned pointers stay valid for the parser's lifetime; values are empty when absent.
  const std::string* value(std::string name, std::string placeholder, std::string help);
  const std::vector<std::string>* values(std::string name, std::string placeholder,
                                         std::string help);
  const bool* flag(std::string name, std::string help);
  // Positional arguments, in order.
  const std::vector<std::string>* positionals();

  // -1 when parsing succeeded and the command should go on; otherwise the exit status to return
  // (0 after --help, 2 after a usage error, which has been printed).
  int parse(Arguments arguments);
  // Prints the message and the usage to stderr; returns 2.
  int usageError(const std::string& message) const;
  void printHelp() const;

 private:
  struct Option {
    std::string name;
    std::string placeholder;  // empty for a flag
    std::string help;
    std::string* value = nullptr;
    std::vector<std::string>* values = nullptr;
    bool* set = nullptr;
  };
  std::string usage_;
  std::string description_;
  std::vector<Option> options_;
  std::deque<std::string> valueStorage_;
  std::deque<std::vector<std::string>> listStorage_;
  std::deque<bool> flagStorage_;
  std::vector<std::string> positionals_;
};

}  // namespace vexo::cli
