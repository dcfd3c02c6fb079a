/*
 * Keeps at most one status line on the terminal, redrawn in place, and prints notes as lasting
 * lines. lineShown_ records that a status line is standing, so that a note or the destructor
 * erases it first.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace vexo::cli {
namespace {

std::string amount(std::uint64_t value, std::string_view unit) {
  // Other units are plain counts; 1572864 bytes become "1.5 MiB".
  if (unit != "bytes") return std::to_string(value);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(value) / 1048576.0);
  return text;
}

}  // namespace

Progress::Progress(std::string command, bool quiet)
    : command_(std::move(command)), quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::update(const std::string& subject, std::string_view what, std::uint64_t done,
                      std::uint64_t total, std::string_view unit) {
  if (quiet_ || !terminal_) return;
  std::string line = command_ + ": " + subject + ": " + std::string(what);
  if (total > 0) {
    // Integer division rounds down, so 999 of 1000 shows 99%.
    line += " " + std::to_string(done * 100 / total) + "% (" + amount(done, unit) + " of " +
            amount(total, unit) + ")";
  }
  if (line == lastLine_) return;
  lastLine_ = line;
  // The carriage return and erase sequence keep a shorter line from leaving remains of a longer
  // one.
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  lineShown_ = true;
}

void Progress::note(const std::string& line) {
  if (quiet_) return;
  clear();
  std::fprintf(stderr, "%s: %s\n", command_.c_str(), line.c_str());
}

void Progress::clear() {
  if (!lineShown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  lineShown_ = false;
}

}  // namespace vexo::cli
