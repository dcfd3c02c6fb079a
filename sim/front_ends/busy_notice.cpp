/*
 * Runs a callback on a worker thread, first after a delay and then once per period, until finish()
 * stops it. The worker and the owner share the shown flag: the loop sets it after each call, and
 * finish() reads it once the join has ruled out a further call.
 */
#include "sim/front_ends/busy_notice.h"

#include <signal.h>

#include <condition_variable>
#include <mutex>

namespace vexo::sim {
namespace {

// The thread inherits the signal mask of its creator: block everything just while creating it.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

std::jthread startWaiting(std::function<void()> show, std::chrono::milliseconds delay,
                          std::chrono::milliseconds period, std::atomic<bool>& shown) {
  const SignalsBlocked blocked;
  return std::jthread([show = std::move(show), delay, period, &shown](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    for (auto wait = delay;; wait = period) {
      // The predicate is constant false, so a spurious wake-up goes back to waiting; just the
      // timeout or a stop request ends the wait.
      wake.wait_for(lock, stop, wait, [] { return false; });
      // Checked before show(): with a delay of 300 ms, finish() after 100 ms means nothing was
      // shown.
      if (stop.stop_requested()) return;
      show();
      shown = true;
    }
  });
}

}  // namespace

BusyNotice::BusyNotice(std::function<void()> show, std::chrono::milliseconds delay,
                       std::chrono::milliseconds period)
    : thread_(startWaiting(std::move(show), delay, period, shown_)) {}

bool BusyNotice::finish() {
  // The destructor calls finish() again, and by then the thread may already be joined.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  return shown_;
}

}  // namespace vexo::sim
