/*
 * Draws the built-in font onto one grey image by running the applet's own drawing code on a
 * simulated display and copying the pixels out. renderFontSpecimen finds which codes have glyphs,
 * sizes the sheet from that, then fills it downwards: the grid of enlarged glyphs, a row of panels
 * at display size, and a row of enlarged ones. One device's display serves for all of it, so each
 * glyph or panel is cleared, drawn and copied before the next begins. The text colour is shared
 * too, and code that changes it has to set it back to black.
 */
#include "sim/handheld/font_specimen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp1251.h"
#include "common/utf8.h"
#include "render/boxes.h"
#include "render/font.h"
#include "sim/firmware/firmware.h"

namespace vexo::sim {
namespace {

constexpr std::uint8_t kSheetGrey = 0xC8;
constexpr std::uint8_t kGridGrey = 0xDC;
constexpr std::uint8_t kGuideGrey = 0xEE;  // rows 2, 5 and 10: cap height, x-height, base line
constexpr std::uint8_t kPaperGrey = 0xFF;

constexpr int kMargin = 8;
constexpr int kZoom = 4;  // sheet pixels per glyph pixel, the last of them a grid line
constexpr int kMaxGlyphWidth = 8;
// A glyph 8 pixels wide takes 8 * 4 + 1 = 33 of these 40 sheet pixels, its closing grid line
// included, which leaves 7 before the next cell.
constexpr int kCellWidth = kMaxGlyphWidth * kZoom + 8;
// From the top: the enlarged glyph, a gap of 4 that also holds the closing grid line, the glyph at
// actual size, and 8 before the next row. drawGlyphCell places its parts by the same sums, so
// change both together.
constexpr int kCellHeight = kGlyphHeight * kZoom + 4 + kGlyphHeight + 8;
constexpr int kCellsPerRow = 16;
constexpr int kTextZoom = 3;
constexpr int kLineWidthLimit = 94;  // as the reading screen breaks its lines
constexpr int kPageLines = 7;

constexpr std::string_view kRussianText =
    "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива "
    "по-своему. Съешь же еще этих мягких французских булок, да выпей чаю! Щука, йод, "
    "фрукты: 1913 г. ЭЛЕКТРИФИКАЦИЯ ЮЖНЫХ ГУБЕРНИЙ.";
constexpr std::string_view kEnglishText =
    "It was the best of times, it was the worst of times. The quick brown fox jumps over "
    "the lazy dog; \"Illinois\" 1l|I! 0O 5S 8B. Sphinx of black quartz, judge my vow "
    "(42% @ $7.50 #1).";

// The specimen's texts are written in UTF-8; a character the code page lacks shows as '?'.
std::vector<std::uint8_t> cp1251FromUtf8(std::string_view text) {
  const std::u32string characters = common::decodeUtf8(text).value();
  std::vector<std::uint8_t> out;
  for (const char32_t character : characters) {
    out.push_back(common::cp1251Of(character).value_or('?'));
  }
  return out;
}

// Greedy breaking at spaces within the reading screen's width.
std::vector<std::vector<std::uint8_t>> wrap(const std::vector<std::uint8_t>& text) {
  // Starting with one empty line means lines.back() always exists; an empty text comes back as
  // that single empty line.
  std::vector<std::vector<std::uint8_t>> lines(1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ') ++end;
    std::vector<std::uint8_t> candidate = lines.back();
    if (!candidate.empty()) candidate.push_back(' ');
    candidate.insert(candidate.end(), text.begin() + static_cast<std::ptrdiff_t>(start),
                     text.begin() + static_cast<std::ptrdiff_t>(end));
    // Words are never split: one wider than the limit still gets a line to itself. The test for an
    // empty line keeps a first word of that kind from leaving a blank line above it.
    if (!lines.back().empty() &&
        textWidth(candidate.data(), static_cast<std::int32_t>(candidate.size())) >
            kLineWidthLimit) {
      lines.push_back({text.begin() + static_cast<std::ptrdiff_t>(start),
                       text.begin() + static_cast<std::ptrdiff_t>(end)});
    } else {
      lines.back() = std::move(candidate);
    }
    start = end + 1;
  }
  return lines;
}

// Lines past the seventh are dropped without notice, so a longer sample text would lose its end
// here.
void drawLines(Firmware& device, const std::vector<std::vector<std::uint8_t>>& lines) {
  const std::size_t count = std::min<std::size_t>(lines.size(), kPageLines);
  for (std::size_t i = 0; i < count; ++i) {
    drawText(device.graphicsContext(), 1, static_cast<std::int32_t>(i) * kGlyphHeight,
             lines[i].data(), static_cast<std::int32_t>(lines[i].size()));
  }
}

// Lines of consecutive codes, each line as many as fit the display.
std::vector<std::vector<std::uint8_t>> chartLines(int first, int last) {
  std::vector<std::vector<std::uint8_t>> lines(1);
  for (int code = first; code <= last; ++code) {
    const auto ch = static_cast<std::uint8_t>(code);
    if (!hasGlyph(ch)) continue;
    std::vector<std::uint8_t>& line = lines.back();
    if (textWidth(line.data(), static_cast<std::int32_t>(line.size())) + charAdvance(ch) >
        kLineWidthLimit) {
      // push_back may move the lines in memory, so `line` must not be used from here on; the code
      // below asks for lines.back() again.
      lines.push_back({});
    }
    lines.back().push_back(ch);
  }
  return lines;
}

void drawTitledBox(Firmware& device) {
  const HostWord ctx = device.graphicsContext();
  const std::vector<std::uint8_t> title = cp1251FromUtf8("Vexo Book Reader");
  const std::vector<std::uint8_t> author = cp1251FromUtf8("Лев Толстой");
  const std::vector<std::uint8_t> book = cp1251FromUtf8("Анна Каренина");
  const std::vector<std::uint8_t> part = cp1251FromUtf8("Часть первая");
  const std::vector<std::uint8_t> size = cp1251FromUtf8("1 из 21");
  drawFrame(ctx, 0, 0, 94, 90);
  fillRect(ctx, 1, 1, 92, 15, Colour::DarkGrey);
  setTextColour(Colour::White);
  drawText(ctx, 9, 2, title.data(), static_cast<std::int32_t>(title.size()));
  setTextColour(Colour::Black);
  const std::int32_t lineTops[] = {20, 37, 50, 67};
  const std::vector<std::uint8_t>* lines[] = {&author, &book, &part, &size};
  for (std::size_t i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> terminated = *lines[i];
    // drawCentredText is given no length, so the text has to carry its own ending 0, which is
    // added to a copy.
    terminated.push_back(0);
    drawCentredText(ctx, terminated.data(), lineTops[i], 90);
  }
}

// The box must lie inside the image, as nothing is clipped here or in blit: rows are stored end to
// end, so a column past the right edge would land in the row below.
void fillBox(Image& image, int x, int y, int width, int height, std::uint8_t grey) {
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      image.grey[static_cast<std::size_t>(row * image.width + column)] = grey;
    }
  }
}

void blit(Image& image, const Image& part, int x, int y) {
  for (int row = 0; row < part.height; ++row) {
    for (int column = 0; column < part.width; ++column) {
      image.grey[static_cast<std::size_t>((y + row) * image.width + x + column)] =
          part.grey[static_cast<std::size_t>(row * part.width + column)];
    }
  }
}

bool isGuideRow(int row) { return row == 2 || row == 5 || row == 10; }

// The glyph as drawn on the display, enlarged on its grid, with the actual-size image below.
void drawGlyphCell(Image& image, Firmware& device, std::uint8_t ch, int x, int y) {
  Display& display = device.display();
  display.fill(Colour::White);
  const std::int32_t width = drawChar(device.graphicsContext(), 0, 0, ch);
  // The whole area gets the grid colour first, and the squares painted over it leave the lines
  // showing. The + 1 closes the right and bottom edges: a glyph 6 wide gives a box of 6 * 4 + 1 =
  // 25.
  fillBox(image, x, y, width * kZoom + 1, kGlyphHeight * kZoom + 1, kGridGrey);
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < width; ++column) {
      const Colour colour = display.at(column, row);
      const std::uint8_t grey =
          colour == Colour::White ? (isGuideRow(row) ? kGuideGrey : kPaperGrey) : greyOf(colour);
      // Column 2 gives a square from x + 9 to x + 11, and x + 12 stays a grid line.
      fillBox(image, x + 1 + column * kZoom, y + 1 + row * kZoom, kZoom - 1, kZoom - 1, grey);
      image.grey[static_cast<std::size_t>((y + kGlyphHeight * kZoom + 4 + row) * image.width + x +
                                          column)] = greyOf(colour);
    }
  }
}

Image panelOf(Firmware& device, void (*draw)(Firmware&), int zoom) {
  device.display().fill(Colour::White);
  draw(device);
  return imageOf(device.display(), zoom);
}

}  // namespace

Image renderFontSpecimen() {
  Firmware device{std::filesystem::path{}};
  setTextColour(Colour::Black);

  // One row of cells per sixteen codes that have any glyph, each cell in its code's column.
  std::vector<int> chartRowStarts;
  for (int start = 0; start < 256; start += kCellsPerRow) {
    for (int code = start; code < start + kCellsPerRow; ++code) {
      if (hasGlyph(static_cast<std::uint8_t>(code))) {
        chartRowStarts.push_back(start);
        break;
      }
    }
  }
  const int chartRows = static_cast<int>(chartRowStarts.size());

  using Panel = void (*)(Firmware&);
  const Panel panels[] = {
      [](Firmware& d) { drawLines(d, chartLines(0x20, 0x7E)); },
      [](Firmware& d) { drawLines(d, chartLines(0xC0, 0xDF)); },
      [](Firmware& d) { drawLines(d, chartLines(0xE0, 0xFF)); },
      [](Firmware& d) { drawLines(d, wrap(cp1251FromUtf8(kRussianText))); },
      [](Firmware& d) { drawLines(d, wrap(cp1251FromUtf8(kEnglishText))); },
      drawTitledBox,
  };
  // These are the Russian and the English page, picked by their place in `panels`; inserting or
  // moving an entry there means changing the indices here.
  const Panel enlargedPanels[] = {panels[3], panels[4]};

  const int gridHeight = chartRows * kCellHeight;
  const int panelRowY = kMargin + gridHeight + kMargin;
  const int enlargedRowY = panelRowY + kDisplayHeight + kMargin;
  Image sheet;
  // The grid alone sets the width: 8 + 16 * 40 = 648. Both panel rows have to fit into it, so
  // check the sum again before adding a panel or widening the display.
  sheet.width = kMargin + kCellsPerRow * kCellWidth;
  sheet.height = enlargedRowY + kDisplayHeight * kTextZoom + kMargin;
  sheet.grey.assign(static_cast<std::size_t>(sheet.width * sheet.height), kSheetGrey);

  for (int row = 0; row < chartRows; ++row) {
    for (int column = 0; column < kCellsPerRow; ++column) {
      const auto ch =
          static_cast<std::uint8_t>(chartRowStarts[static_cast<std::size_t>(row)] + column);
      // The cell of a code without a glyph stays blank, so the others keep their columns: row
      // start 0x40 and column 1 always mean 0x41.
      if (!hasGlyph(ch)) continue;
      drawGlyphCell(sheet, device, ch, kMargin + column * kCellWidth, kMargin + row * kCellHeight);
    }
  }
  int x = kMargin;
  for (const Panel panel : panels) {
    blit(sheet, panelOf(device, panel, 1), x, panelRowY);
    x += kDisplayWidth + kMargin;
  }
  x = kMargin;
  for (const Panel panel : enlargedPanels) {
    blit(sheet, panelOf(device, panel, kTextZoom), x, enlargedRowY);
    x += kDisplayWidth * kTextZoom + kMargin;
  }
  return sheet;
}

}  // namespace vexo::sim
