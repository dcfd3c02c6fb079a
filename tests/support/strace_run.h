// Runs commands under Debian's strace, which fails chosen system calls of a command or stops it at
// one: faults and orders of events that a test cannot bring about otherwise.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/command_run.h"

namespace vexo::test {

// Why strace cannot trace here (missing, or ptrace not permitted), or an empty text when it can.
inline std::string straceUnavailable() {
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0) return "";
  return "strace cannot trace a command here: it is not installed (scripts/install-deps installs "
         "it) or ptrace is not permitted";
}

// A shell command line that runs `command` under strace with `options`. A sanitizer's leak check
// stops the process's threads with ptrace, which a traced process cannot: it is left to untraced
// runs.
inline std::string underStrace(const std::string& options, const std::string& command) {
  return "ASAN_OPTIONS=detect_leaks=0 strace -f -qq " + options + " " + command;
}

// The path of the file whose read strace failed, as its trace (-y) names it in the line it marks
// INJECTED; empty when no call was failed.
inline std::string injectedFile(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("(INJECTED)") == std::string::npos) continue;
    const std::size_t open = line.find('<');
    const std::size_t close = line.find('>', open);
    if (open != std::string::npos && close != std::string::npos)
      return line.substr(open + 1, close - open - 1);
  }
  return "";
}

}  // namespace vexo::test
