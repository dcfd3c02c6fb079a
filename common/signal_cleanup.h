// Temporary files and folders that must not outlive the process, even when a signal ends it:
// SIGINT, SIGTERM, SIGHUP and SIGQUIT remove every registered path before taking their usual
// course. SIGXFSZ is ignored, so a write past the file size limit fails with EFBIG and is
// reported like a full disk. SIGKILL cannot be caught: after it the temporary files stay behind
// (never the library's own files, which are only ever replaced by rename) until a later run
// finds them abandoned and removes them.
#pragma once

#include <signal.h>

#include <filesystem>

namespace vexo::common {

// Registers a path for the lifetime of the object; folders are removed once empty, so register a
// folder before the files in it.
class SignalCleanup {
 public:
  explicit SignalCleanup(const std::filesystem::path& path);
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

 private:
  int slot_;  // -1 when every slot was taken: the path is then not cleaned up after a signal
};

// Holds back the caught signals for its lifetime, around a step that must be done whole once
// begun (the renames that commit a change to a library): a signal that comes meanwhile takes its
// course when the hold ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

// A line that a caught signal writes to stderr before it ends the process, saying what the
// interrupted command leaves ("vexobook add: interrupted: no book added, ..."); nullptr for none.
// The text must stay as it is while it is set.
void setInterruptionNotice(const char* line);

// Ends the process with `status` where no caller can be returned to (a fault of the simulated
// handheld, inside the emulator): the registered paths are removed first, as after a signal.
[[noreturn]] void exitRemovingRegisteredPaths(int status);

}  // namespace vexo::common
