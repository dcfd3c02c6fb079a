// What a command tells on stderr, and the exit status that goes with it. Every line begins with
// the command's name ("vexobook add: ..."), so that in a script's output it is clear who spoke.
#pragma once

#include <string>
#include <string_view>

namespace vexo::common {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitWrongUsage = 2;

class CommandReport {
 public:
  // `command` as the user typed it: "vexobook add".
  explicit CommandReport(std::string command) : command_(std::move(command)) {}

  const std::string& command() const { return command_; }
  // Prints "COMMAND: message" and returns kExitBadInput, for `return report.fail(...)`.
  int fail(std::string_view message) const;
  // Prints "COMMAND: warning: message".
  void warn(std::string_view message) const;
  // Prints "COMMAND: message" and "Try 'COMMAND --help' for more information.", and returns
  // kExitWrongUsage.
  int usageError(std::string_view message) const;

 private:
  std::string command_;
};

}  // namespace vexo::common
