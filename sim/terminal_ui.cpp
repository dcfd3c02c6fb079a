/*
 * Runs the device interactively in a text terminal. runTerminal puts the terminal into raw mode
 * and then loops: it waits for input or the next timer tick, passes on the keys, runs the ticks
 * that are due and redraws if the display or the window changed. The stop and resize handlers only
 * set flags for that loop to read; the fatal ones restore the terminal themselves.
 */
#include "sim/terminal_ui.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "screens/key_codes.h"
#include "sim/png.h"

namespace vexo::sim {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kHelp[] =
    "0-9 * #: keys   \xE2\x86\x90\xE2\x86\x91 PgUp: prev   \xE2\x86\x92\xE2\x86\x93 PgDn: next   "
    "Enter: select   Esc Bksp: back   q: quit";

termios savedTerminal;
// True only while savedTerminal holds settings that must be put back.
bool terminalChanged = false;
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t resized = 0;

void restoreTerminal() {
  if (!terminalChanged) return;
  // Cleared first, so that the normal end, the exit handler and a fatal signal together restore
  // the terminal only once.
  terminalChanged = false;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  // One less than sizeof leaves out the string's terminating zero.
  const ssize_t ignored = write(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
  (void)ignored;
}

void onStopSignal(int signal) { stopSignal = signal; }
void onResize(int) { resized = 1; }

// A crash still leaves the terminal usable: restore it, then die as the signal would.
void onFatalSignal(int signal) {
  restoreTerminal();
  // With this handler still installed, the raised signal would come back here instead of ending
  // the process.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void installSignalHandlers() {
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &stop, nullptr);
  struct sigaction resize {};
  resize.sa_handler = onResize;
  sigaction(SIGWINCH, &resize, nullptr);
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, onFatalSignal);
}

bool enterRawMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios raw = savedTerminal;
  // ISIG stays on, so Ctrl-C still raises SIGINT and ends the loop through stopSignal. Without
  // ICANON, keys arrive at once and not line by line.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // Without ICRNL, Enter arrives as a carriage return, which handleInput accepts as well as a
  // newline.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // With both values 0, read returns at once with whatever is there; the waiting is left to poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  terminalChanged = true;
  // Covers an exit from elsewhere, such as a device fault, which does not return to runTerminal.
  std::atexit(restoreTerminal);
  const ssize_t ignored = write(STDOUT_FILENO, kEnterScreen, sizeof kEnterScreen - 1);
  (void)ignored;
  return true;
}

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

TerminalSize terminalSize() {
  winsize size{};
  // When output is not a terminal, or its width is unknown, the defaults of 80 by 24 apply.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return {};
  return {size.ws_col, size.ws_row};
}

bool hasTrueColour() {
  const char* colourTerm = std::getenv("COLORTERM");
  return colourTerm &&
         (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
}

// The 256-colour palette's nearest greys: 16 is black, 231 white, 240 and 248 the two greys.
int paletteIndexOf(std::uint8_t grey) {
  switch (grey) {
    case 0x00:
      return 16;
    case 0x55:
      return 240;
    case 0xAA:
      return 248;
    default:
      return 231;
  }
}

// Code 38 sets the foreground and 48 the background; then 2 introduces a red, green and blue
// triple and 5 a palette index.
void appendColour(std::string& out, bool foreground, std::uint8_t grey, bool trueColour) {
  char code[32];
  if (trueColour) {
    std::snprintf(code, sizeof code, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, grey, grey, grey);
  } else {
    std::snprintf(code, sizeof code, "\x1b[%d;5;%dm", foreground ? 38 : 48, paletteIndexOf(grey));
  }
  out += code;
}

std::string renderFrame(const Display& display, int scale, bool trueColour) {
  const TerminalSize size = terminalSize();
  const Image image = imageOf(display, scale);
  // One character cell shows two pixel rows, the upper as foreground and the lower as background.
  // Rounding up keeps the last row of an odd height: 161 pixel rows need 81 text rows.
  const int rows = (image.height + 1) / 2;
  std::string out = "\x1b[0m\x1b[2J";
  // The two extra rows are a blank one and the help line.
  if (size.columns < image.width || size.rows < rows + 2) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "\x1b[1;1HMake the terminal at least %dx%d (it is %dx%d).", image.width, rows + 2,
                  size.columns, size.rows);
    out += message;
    return out;
  }
  // Cursor positions count from 1. An image 80 wide in 100 columns starts at column 11, with ten
  // columns free on each side.
  const int left = (size.columns - image.width) / 2 + 1;
  const int top = (size.rows - rows - 2) / 2 + 1;
  for (int row = 0; row < rows; ++row) {
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;%dH", top + row, left);
    out += move;
    // No grey is -1, so the first cell of each row sends both colours; it has to, since the row
    // before ended with a colour reset.
    int shownUpper = -1;
    int shownLower = -1;
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t upper = image.grey[static_cast<std::size_t>(2 * row * image.width + x)];
      const int lowerRow = 2 * row + 1;
      // An odd height leaves the last cell without a lower pixel, so it repeats the upper one.
      const std::uint8_t lower =
          lowerRow < image.height ? image.grey[static_cast<std::size_t>(lowerRow * image.width + x)]
                                  : upper;
      // Colours are sent only when they change along the row.
      if (upper != shownUpper) appendColour(out, true, upper, trueColour);
      if (lower != shownLower) appendColour(out, false, lower, trueColour);
      shownUpper = upper;
      shownLower = lower;
      out += "\xE2\x96\x80";  // upper half block
    }
    out += "\x1b[0m";
  }
  char move[32];
  // The clamp matters below 96 columns: at 80 the sum gives -7, and the line starts at column 1
  // instead.
  std::snprintf(move, sizeof move, "\x1b[0m\x1b[%d;%dH", top + rows + 1,
                std::max(1, (size.columns - 96) / 2 + 1));
  out += move;
  out += kHelp;
  return out;
}

void writeAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from where it stopped.
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

enum class Input { None, Quit };

// Turns the bytes of one read into key presses; escape sequences carry the arrow and page keys.
Input handleInput(Device& device, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    std::optional<std::uint16_t> code;
    if (c >= '0' && c <= '9')
      code = static_cast<std::uint16_t>(c);
    else if (c == '*')
      code = KEY_STAR;
    else if (c == '#')
      code = KEY_HASH;
    else if (c == '\r' || c == '\n')
      code = KEY_SELECT;
    else if (c == 0x7F || c == 0x08)
      code = KEY_BACK;
    else if (c == 'q' || c == 'Q')
      return Input::Quit;
    else if (c == 0x1B) {
      // At most three bytes after Esc are needed to recognise the keys below. Each branch skips
      // the bytes it used, and the loop's own increment skips the Esc.
      const std::string rest = bytes.substr(i + 1, 3);
      if (rest.starts_with("[A") || rest.starts_with("[D") || rest.starts_with("OA") ||
          rest.starts_with("OD")) {
        code = KEY_PREV;
        i += 2;
      } else if (rest.starts_with("[B") || rest.starts_with("[C") || rest.starts_with("OB") ||
                 rest.starts_with("OC")) {
        code = KEY_NEXT;
        i += 2;
      } else if (rest.starts_with("[5~")) {
        code = KEY_PREV;
        i += 3;
      } else if (rest.starts_with("[6~")) {
        code = KEY_NEXT;
        i += 3;
      } else if (rest.empty()) {
        // Esc counts as a key only when it is the last byte of the read.
        code = KEY_BACK;  // Esc on its own
      } else {
        // An escape sequence we do not use: skip to its final byte.
        std::size_t j = i + 1;
        // The introducer must be stepped over first, since '[' and 'O' lie in the range of final
        // bytes themselves. For Esc [ 1 5 ~ the scan then stops at '~', and none of it is taken
        // for the digit keys 1 and 5.
        if (j < bytes.size() && (bytes[j] == '[' || bytes[j] == 'O')) ++j;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        i = j;
      }
    }
    if (code) device.pressKey(*code, kKeyPressed);
  }
  return Input::None;
}

}  // namespace

int runTerminal(Device& device, int scale) {
  if (!enterRawMode()) {
    std::fprintf(
        stderr, "vexobook read: standard input is not a terminal; use --keys for a scripted run\n");
    // Nothing has been changed at this point, so there is no terminal to restore.
    return 2;
  }
  installSignalHandlers();
  const bool trueColour = hasTrueColour();
  // The loop compares timerDue with the milliseconds passed since this moment.
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMs = [&] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  };

  device.paint();
  Display shown = device.display();
  writeAll(renderFrame(shown, scale, trueColour));
  while (!stopSignal && device.running()) {
    // At most 100 ms pass before the loop looks again. A timer due in 30 ms shortens the wait to
    // 30, and an overdue one makes it 0.
    int waitMs = 100;
    if (device.timerArmed()) {
      const std::uint64_t now = elapsedMs();
      waitMs = device.timerDue() > now
                   ? static_cast<int>(std::min<std::uint64_t>(device.timerDue() - now, 100))
                   : 0;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // A signal makes poll return -1, so nothing is read and the loop goes on to check its flags.
    if (poll(&input, 1, waitMs) > 0 && (input.revents & POLLIN)) {
      char buffer[64];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0 &&
          handleInput(device, std::string(buffer, static_cast<std::size_t>(n))) == Input::Quit)
        break;
    }
    while (device.timerArmed() && device.timerDue() <= elapsedMs()) device.tick();
    // Comes after the keys and all overdue ticks, so a burst of them costs one redraw.
    if (resized || !(device.display() == shown)) {
      // Cleared before drawing, so that a resize during the drawing causes another frame.
      resized = 0;
      shown = device.display();
      writeAll(renderFrame(shown, scale, trueColour));
    }
  }
  // Reached by q, by a stop signal and when the device stops running; each returns 0.
  device.destroy();
  restoreTerminal();
  return 0;
}

}  // namespace vexo::sim
