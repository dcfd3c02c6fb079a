#include "sim/front_ends/terminal_ui.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/front_ends/busy_notice.h"
#include "sim/front_ends/png.h"
#include "sim/front_ends/terminal_cells.h"
#include "sim/front_ends/terminal_keys.h"

namespace vexo::sim {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Fits in 96 columns, the width of the display in half blocks, and the short one in 48, its width
// in braille.
constexpr char kHelp[] =
    "0-9 * #: keys  \xE2\x86\x90\xE2\x86\x91 PgUp: prev  "
    "\xE2\x86\x92\xE2\x86\x93 PgDn Space: next  Home End  Enter: select  Esc: back  q: quit";
constexpr char kShortHelp[] =
    "0-9*#  \xE2\x86\x90\xE2\x86\x91\xE2\x86\x92\xE2\x86\x93 Home End Enter Esc  q: quit";
constexpr char kBusy[] = "Working...";
constexpr char kStopping[] = "Working... the reader ends after this key; Ctrl-C again ends it now";
// A key that has not come back from the applet after this long shows kBusy; while it lasts, a
// screen lost to a resize or to Ctrl-Z and fg is drawn again this often.
constexpr std::chrono::milliseconds kBusyDelay{150};
constexpr std::chrono::milliseconds kBusyRedrawPeriod{100};
constexpr int kExitBySignal = 128;

// Set before the handlers are installed, read by them.
termios savedTerminal;
termios rawTerminal;
volatile std::sig_atomic_t terminalChanged = 0;
// Set by the handlers, read also by the busy notice's thread.
std::atomic<int> stopSignal{0};
std::atomic<bool> redrawDue{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "set in signal handlers");

// Everything below that a signal handler calls is async-signal-safe: tcsetattr, write, sigaction,
// pthread_sigmask, raise.
void writeRaw(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void leaveTerminalMode() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
  writeRaw(kLeaveScreen, sizeof kLeaveScreen - 1);
}

void enterTerminalMode() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &rawTerminal);
  writeRaw(kEnterScreen, sizeof kEnterScreen - 1);
}

void restoreTerminal() {
  if (!terminalChanged) return;
  terminalChanged = 0;
  leaveTerminalMode();
}

// The first Ctrl-C ends the reader once the key in hand is done; a second one, for a key that
// takes too long, at once: what the key would have saved is lost, as at a power cut.
void onStopSignal(int signal) {
  if (stopSignal) {
    restoreTerminal();
    _exit(kExitBySignal + signal);
  }
  stopSignal = signal;
}
void onResize(int) { redrawDue = true; }

// Ctrl-Z: give the shell its terminal back, stop as the default action would, and on `fg` take
// the terminal again and draw the whole screen anew.
void onSuspend(int) {
  const int savedErrno = errno;
  if (terminalChanged) leaveTerminalMode();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  raise(SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);  // the process stops here until continued
  pthread_sigmask(SIG_BLOCK, &suspend, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  if (terminalChanged) enterTerminalMode();
  redrawDue = true;
  errno = savedErrno;
}

// Continued after a stop that was not ours (kill -STOP): the shell may have changed the modes.
void onContinue(int) {
  const int savedErrno = errno;
  if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal);
  redrawDue = true;
  errno = savedErrno;
}

// A crash still leaves the terminal usable: restore it, then die as the signal would.
void onFatalSignal(int signal) {
  restoreTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void installSignalHandlers() {
  const auto install = [](int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  };
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(s, onStopSignal);
  install(SIGWINCH, onResize);
  // A shell without job control leaves Ctrl-Z ignored: nothing would continue a stopped reader.
  struct sigaction inherited {};
  sigaction(SIGTSTP, nullptr, &inherited);
  if (inherited.sa_handler != SIG_IGN) install(SIGTSTP, onSuspend);
  install(SIGCONT, onContinue);
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, onFatalSignal);
}

// The handlers come first, so that a Ctrl-C or Ctrl-Z as early as the first frame finds them.
bool enterRawMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  installSignalHandlers();
  rawTerminal = savedTerminal;
  // Signals stay on: Ctrl-C and Ctrl-Z reach the handlers above.
  rawTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  rawTerminal.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  rawTerminal.c_cc[VMIN] = 0;
  rawTerminal.c_cc[VTIME] = 0;
  terminalChanged = 1;
  enterTerminalMode();
  std::atexit(restoreTerminal);
  return true;
}

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

TerminalSize terminalSize() {
  winsize size{};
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

void appendColour(std::string& out, bool foreground, std::uint8_t grey, bool trueColour) {
  char code[32];
  if (trueColour) {
    std::snprintf(code, sizeof code, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, grey, grey, grey);
  } else {
    std::snprintf(code, sizeof code, "\x1b[%d;5;%dm", foreground ? 38 : 48, paletteIndexOf(grey));
  }
  out += code;
}

// Where the display and the line under it go in a terminal of this size.
struct Layout {
  std::optional<CellDrawing> drawing;
  int left = 1;
  int top = 1;
  int statusRow = 1;
  int columns = 80;
};

Layout layoutFor(const DrawingChoice& choice, TerminalSize size) {
  Layout layout;
  layout.columns = size.columns;
  layout.drawing = chooseCellDrawing(size.columns, size.rows, 1, choice.scale, choice.cells);
  if (!layout.drawing) return layout;
  // An empty row between the display and the line under it, when there is room for one.
  const int gap = size.rows >= layout.drawing->rows + 2 ? 1 : 0;
  layout.left = (size.columns - layout.drawing->columns) / 2 + 1;
  layout.top = (size.rows - layout.drawing->rows - gap - 1) / 2 + 1;
  layout.statusRow = layout.top + layout.drawing->rows + gap;
  return layout;
}

std::string moveTo(int row, int column) {
  char move[32];
  std::snprintf(move, sizeof move, "\x1b[%d;%dH", row, column);
  return move;
}

// Columns a UTF-8 text takes: a column for each character.
int widthOf(std::string_view text) {
  int width = 0;
  for (char byte : text) width += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return width;
}

// A line under the display, centred; an ASCII notice is cut to the terminal's width, since a
// longer line would wrap and, on the last row, scroll the screen (the help is chosen to fit).
std::string statusLine(const Layout& layout, std::string_view text) {
  if (widthOf(text) > layout.columns)
    text = text.substr(0, static_cast<std::size_t>(layout.columns));
  return moveTo(layout.statusRow, std::max(1, (layout.columns - widthOf(text)) / 2 + 1)) +
         std::string(text);
}

std::string renderFrame(const Display& display, const DrawingChoice& choice, bool trueColour) {
  const TerminalSize size = terminalSize();
  const Layout layout = layoutFor(choice, size);
  std::string out = "\x1b[0m\x1b[?25l\x1b[2J";
  if (!layout.drawing) {
    const CellDrawing smallest = cellDrawingOf(choice.cells.value_or(CellKind::Braille), 1);
    char message[128];
    std::snprintf(message, sizeof message,
                  "\x1b[1;1HMake the terminal at least %dx%d (it is %dx%d).", smallest.columns,
                  smallest.rows + 1, size.columns, size.rows);
    out += message;
    return out;
  }
  const std::vector<Cell> cells =
      cellsOf(imageOf(display, layout.drawing->scale), layout.drawing->kind);
  for (int row = 0; row < layout.drawing->rows; ++row) {
    out += moveTo(layout.top + row, layout.left);
    int shownForeground = -1;
    int shownBackground = -1;
    for (int column = 0; column < layout.drawing->columns; ++column) {
      const Cell& cell = cells[static_cast<std::size_t>(row * layout.drawing->columns + column)];
      // Colours are sent only when they change along the row; a blank cell shows no foreground.
      if (cell.glyph != " " && cell.foreground != shownForeground) {
        appendColour(out, true, cell.foreground, trueColour);
        shownForeground = cell.foreground;
      }
      if (cell.background != shownBackground) {
        appendColour(out, false, cell.background, trueColour);
        shownBackground = cell.background;
      }
      out += cell.glyph;
    }
    out += "\x1b[0m";
  }
  out += statusLine(layout, widthOf(kHelp) <= size.columns ? kHelp : kShortHelp);
  return out;
}

// Drawn over the help line while a key keeps the applet busy.
std::string renderBusyLine(const DrawingChoice& choice, const char* text) {
  Layout layout = layoutFor(choice, terminalSize());
  if (!layout.drawing) layout.statusRow = 3;
  return "\x1b[0m" + moveTo(layout.statusRow, 1) + "\x1b[2K" + statusLine(layout, text);
}

void writeAll(const std::string& text) { writeRaw(text.data(), text.size()); }

enum class Input { None, Quit };

// Hands the keys of one read to the applet. A key that takes long shows kBusy under the screen
// that `shown` holds, and draws both again when a signal has spoilt them meanwhile.
Input handleInput(Firmware& device, const std::string& bytes, const Display& shown,
                  const DrawingChoice& choice, bool trueColour) {
  for (const TerminalKey& key : decodeTerminalKeys(bytes)) {
    if (key.kind == TerminalKey::Kind::Quit) return Input::Quit;
    if (stopSignal || !device.running()) break;
    const char* noticeShown = nullptr;  // only the notice's thread uses it
    BusyNotice busy(
        [&] {
          const bool spoilt = redrawDue.exchange(false);
          const char* notice = stopSignal ? kStopping : kBusy;
          if (notice == noticeShown && !spoilt) return;
          writeAll((spoilt ? renderFrame(shown, choice, trueColour) : std::string()) +
                   renderBusyLine(choice, notice));
          noticeShown = notice;
        },
        kBusyDelay, kBusyRedrawPeriod);
    pressTerminalKey(device, key, [] { return stopSignal != 0; });
    if (busy.finish()) redrawDue = true;
  }
  return Input::None;
}

}  // namespace

int runTerminal(Firmware& device, const DrawingChoice& choice) {
  if (!enterRawMode()) {
    std::fprintf(
        stderr, "vexobook read: standard input is not a terminal; use --keys for a scripted run\n");
    return 2;
  }
  const bool trueColour = hasTrueColour();
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMs = [&] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  };

  device.paint();
  Display shown = device.display();
  writeAll(renderFrame(shown, choice, trueColour));
  while (!stopSignal && device.running()) {
    int waitMs = 100;
    if (device.timerArmed()) {
      const std::uint64_t now = elapsedMs();
      waitMs = device.timerDue() > now
                   ? static_cast<int>(std::min<std::uint64_t>(device.timerDue() - now, 100))
                   : 0;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, waitMs) > 0 && (input.revents & POLLIN)) {
      char buffer[64];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0 && handleInput(device, std::string(buffer, static_cast<std::size_t>(n)), shown,
                               choice, trueColour) == Input::Quit)
        break;
    }
    while (device.timerArmed() && device.timerDue() <= elapsedMs()) device.tick();
    if (redrawDue.exchange(false) || !(device.display() == shown)) {
      shown = device.display();
      writeAll(renderFrame(shown, choice, trueColour));
    }
  }
  device.destroy();
  restoreTerminal();
  return stopSignal ? kExitBySignal + stopSignal : 0;
}

}  // namespace vexo::sim
