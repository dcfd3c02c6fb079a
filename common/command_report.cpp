/*
 * Writes a command's messages to stderr and returns the matching exit status, so a caller can
 * report and return in one statement.
 */
#include "common/command_report.h"

#include <cstdio>

namespace vexo::common {

int CommandReport::fail(std::string_view message) const {
  // The precision passes the message's length, because a string_view need not end in a null.
  std::fprintf(stderr, "%s: %.*s\n", command_.c_str(), static_cast<int>(message.size()),
               message.data());
  return kExitBadInput;
}

void CommandReport::warn(std::string_view message) const {
  std::fprintf(stderr, "%s: warning: %.*s\n", command_.c_str(), static_cast<int>(message.size()),
               message.data());
}

int CommandReport::usageError(std::string_view message) const {
  std::fprintf(stderr, "%s: %.*s\nTry '%s --help' for more information.\n", command_.c_str(),
               static_cast<int>(message.size()), message.data(), command_.c_str());
  return kExitWrongUsage;
}

}  // namespace vexo::common
