// What a terminal shows after a program's output: a grid of cells, each a character with its
// foreground and background grey, for the escape sequences the reader writes (cursor moves,
// clearing, 256-colour and true-colour greys); others are passed over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::test {

struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = -1;  // a grey from 0 to 255, -1 for the terminal's default colour
  int background = -1;
};

// Cells are stored row by row, and cursor and colours carry over from one write to the next.
// Positions are zero-based here, while those in escape sequences count from one.
class TerminalScreen {
 public:
  TerminalScreen(int columns, int rows)
      : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

  // Each call must hold whole escape sequences and whole UTF-8 characters, because no half-read
  // one is kept for the next call.
  void write(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        at = control(bytes, at + 2);
      } else if (byte == '\r') {
        column_ = 0;
        ++at;
      } else if (byte == '\n') {
        // A line feed keeps the column, so a new line needs CR as well. On the last row the cursor
        // stays put and nothing scrolls.
        row_ = std::min(row_ + 1, rows_ - 1);
        ++at;
      } else if (byte < 0x20) {
        ++at;
      } else {
        put(decode(bytes, at));
      }
    }
  }

  const ScreenCell& at(int column, int row) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  // The characters of a row, as UTF-8.
  std::string text(int row) const {
    std::string line;
    for (int column = 0; column < columns_; ++column) {
      const char32_t c = at(column, row).glyph;
      if (c < 0x80) {
        line += static_cast<char>(c);
      } else if (c < 0x800) {
        line += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        line += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
      }
    }
    return line;
  }

 private:
  static char32_t decode(const std::string& bytes, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(bytes[at++]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The shifted mask keeps the lead byte's payload bits: for 0xD0 0x96 it is 0x1F, leaving 0x10,
    // and the second byte adds 0x16 to make U+0416.
    char32_t c = extra == 0 ? char32_t{lead} : static_cast<char32_t>(lead & (0x3F >> extra));
    for (int i = 0; i < extra && at < bytes.size(); ++i)
      c = (c << 6) | (static_cast<unsigned char>(bytes[at++]) & 0x3F);
    return c;
  }

  // The greys the reader sends in the 256-colour palette.
  static int greyOfPaletteIndex(int index) {
    // The two middle greys are returned as 0x55 and 0xAA, not as the usual palette's 88 and 168.
    // Another index gives -2, which stays distinct from -1, the default colour.
    switch (index) {
      case 16:
        return 0x00;
      case 240:
        return 0x55;
      case 248:
        return 0xAA;
      case 231:
        return 0xFF;
      default:
        return -2;
    }
  }

  // A control sequence after ESC [: its parameters and final byte. Returns where it ends.
  std::size_t control(const std::string& bytes, std::size_t at) {
    // Starting with one zero means numbers[0] exists even without parameters: ESC [ m becomes a
    // reset and ESC [ H goes to the top left.
    std::vector<int> numbers(1, 0);
    bool privateMode = false;
    for (; at < bytes.size(); ++at) {
      const char c = bytes[at];
      if (c == '?') {
        privateMode = true;
      } else if (c >= '0' && c <= '9') {
        numbers.back() = numbers.back() * 10 + (c - '0');
      } else if (c == ';') {
        numbers.push_back(0);
      } else {
        // A private sequence such as ESC [ ? 25 l is read to its final byte, so that none of it
        // lands in the grid, but has no effect.
        if (!privateMode) apply(c, numbers);
        return at + 1;
      }
    }
    return at;
  }

  void apply(char final, const std::vector<int>& numbers) {
    switch (final) {
      case 'H':
        // ESC [ 12 ; 40 H gives row 11, column 39; a missing or too large number is clamped into
        // the grid.
        row_ = std::clamp(numbers[0] - 1, 0, rows_ - 1);
        column_ = std::clamp((numbers.size() > 1 ? numbers[1] : 1) - 1, 0, columns_ - 1);
        break;
      case 'J':
        if (numbers[0] == 2) cells_.assign(cells_.size(), ScreenCell{});
        break;
      case 'K':
        // The whole row is cleared whatever the parameter, and the cursor stays where it is.
        for (int column = 0; column < columns_; ++column)
          cells_[static_cast<std::size_t>(row_ * columns_ + column)] = ScreenCell{};
        break;
      case 'm':
        for (std::size_t i = 0; i < numbers.size(); ++i) {
          if (numbers[i] == 0) {
            foreground_ = background_ = -1;
          } else if ((numbers[i] == 38 || numbers[i] == 48) && i + 2 < numbers.size()) {
            int& target = numbers[i] == 38 ? foreground_ : background_;
            if (numbers[i + 1] == 5) {
              // The index is skipped together with the 5, or the loop would read it as a code of
              // its own.
              target = greyOfPaletteIndex(numbers[i + 2]);
              i += 2;
            } else if (numbers[i + 1] == 2 && i + 4 < numbers.size()) {
              // A grey has equal red, green and blue, so red alone is kept. Skipping all four
              // numbers matters for black, whose zeros would otherwise reset both colours.
              target = numbers[i + 2];
              i += 4;
            }
          }
        }
        break;
      default:
        break;
    }
  }

  void put(char32_t glyph) {
    // Wrapping waits for the next character, so a row filled to its last column and followed by CR
    // and LF moves down one row, not two.
    if (column_ >= columns_) {
      column_ = 0;
      row_ = std::min(row_ + 1, rows_ - 1);
    }
    cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = {glyph, foreground_, background_};
    ++column_;
  }

  int columns_;
  int rows_;
  std::vector<ScreenCell> cells_;
  int row_ = 0;
  int column_ = 0;
  int foreground_ = -1;
  int background_ = -1;
};

}  // namespace vexo::test
