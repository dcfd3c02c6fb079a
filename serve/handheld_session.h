// The handheld in the page: the reader running on the simulated firmware, on the library folder
// itself as `read` runs it, so that bookmarks and the place in each book are the library's own
// and carry over between the page, `read` and the handheld. The applet's state is one per
// process, so the server has one handheld, shared by every page, one key at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace vexo::sim {
class Firmware;
}

namespace vexo::serve {

// 96 x 92 grey levels, row by row, as `read --screenshot` writes them.
using Screen = std::vector<std::uint8_t>;

class HandheldSession {
 public:
  explicit HandheldSession(std::filesystem::path library);
  // Closes the reader, as the firmware does when the handheld leaves it: its state is saved.
  ~HandheldSession();
  HandheldSession(const HandheldSession&) = delete;
  HandheldSession& operator=(const HandheldSession&) = delete;

  // What the display shows, the reader launched first if it is not running. Throws
  // std::runtime_error, naming the file, when the library's files keep the handheld from running.
  Screen screen();
  // Presses a key of the keypad (0-9, *, #, next, prev, select, back) or one the terminal adds
  // (home, end), then lets the timer run as the script runner does. Throws std::invalid_argument
  // for another name.
  Screen press(std::string_view key);
  // The library has changed: the reader is closed (saving its state) and is launched again on
  // the next use, so that it scans the books afresh.
  void close();

 private:
  void launchIfNeeded();
  Screen shown() const;

  std::filesystem::path library_;
  std::mutex mutex_;
  std::unique_ptr<sim::Firmware> device_;
};

}  // namespace vexo::serve
