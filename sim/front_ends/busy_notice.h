// Tells the user that the reader is at work, but only when a call takes longer than a moment, so
// that quick keys do not make the terminal flicker.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vexo::sim {

class BusyNotice {
 public:
  // From now on: once `delay` has passed, and then every `period` until finish(), `show` runs on
  // a thread of its own. Every signal is blocked there, so the signal handlers keep running on
  // the caller's thread.
  BusyNotice(std::function<void()> show, std::chrono::milliseconds delay,
             std::chrono::milliseconds period);
  ~BusyNotice() { finish(); }
  BusyNotice(const BusyNotice&) = delete;
  BusyNotice& operator=(const BusyNotice&) = delete;

  // Stops the calls, waiting for one under way; true when `show` ran, and the caller is to draw
  // over what it showed.
  bool finish();

 private:
  std::atomic<bool> shown_{false};
  std::jthread thread_;
};

}  // namespace vexo::sim
