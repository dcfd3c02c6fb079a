#include "common/signal_cleanup.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vexo::common {
namespace {

constexpr int kSlots = 256;
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only what a signal handler may touch: fixed buffers and lock-free flags.
std::array<std::array<char, PATH_MAX>, kSlots> registeredPaths;
std::array<std::atomic<bool>, kSlots> slotInUse;
std::mutex slotMutex;
std::atomic<const char*> interruptionNotice{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

void removeRegisteredPaths() {
  // Highest slot first: with a folder in slot 0 and its file in slot 1, the file goes first and
  // rmdir finds the folder empty.
  for (int i = kSlots - 1; i >= 0; --i) {
    const auto slot = static_cast<std::size_t>(i);
    if (!slotInUse[slot].load()) continue;
    const char* path = registeredPaths[slot].data();
    if (::unlink(path) != 0) ::rmdir(path);
  }
}

void removeRegisteredPathsAndDie(int signalNumber) {
  if (const char* notice = interruptionNotice.load()) {
    for (std::size_t left = std::strlen(notice); left > 0;) {
      const ssize_t written = ::write(STDERR_FILENO, notice, left);
      if (written <= 0) break;
      notice += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  removeRegisteredPaths();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

sigset_t caughtSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : kCaughtSignals) sigaddset(&signals, signalNumber);
  return signals;
}

void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signalNumber : kCaughtSignals) {
      struct sigaction current {};
      sigaction(signalNumber, nullptr, &current);
      if (current.sa_handler == SIG_IGN) continue;  // ignored on purpose, as under nohup
      struct sigaction action {};
      action.sa_handler = removeRegisteredPathsAndDie;
      action.sa_mask = caughtSignals();
      sigaction(signalNumber, &action, nullptr);
    }
  });
}

}  // namespace

SignalCleanup::SignalCleanup(const std::filesystem::path& path) : slot_(-1) {
  installHandlers();
  const std::string text = path.string();
  // The terminator must fit too, so the longest path taken has PATH_MAX - 1 bytes.
  if (text.size() >= PATH_MAX) return;
  const std::lock_guard lock(slotMutex);
  for (int i = 0; i < kSlots; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    if (slotInUse[slot].load()) continue;
    std::memcpy(registeredPaths[slot].data(), text.c_str(), text.size() + 1);
    // Raised only after the copy, so a handler that sees the flag reads a whole string.
    slotInUse[slot].store(true);
    slot_ = i;
    return;
  }
}

SignalCleanup::~SignalCleanup() {
  if (slot_ >= 0) slotInUse[static_cast<std::size_t>(slot_)].store(false);
}

SignalHold::SignalHold() {
  // Keeping the previous mask lets holds nest: an inner one restores a mask that still blocks
  // these signals.
  const sigset_t held = caughtSignals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

// A signal held meanwhile is delivered here, before the destructor returns.
SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void setInterruptionNotice(const char* line) {
  installHandlers();
  interruptionNotice.store(line);
}

void exitRemovingRegisteredPaths(int status) {
  removeRegisteredPaths();
  std::exit(status);
}

}  // namespace vexo::common
