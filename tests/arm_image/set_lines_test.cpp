// A book whose lines the tool set, paged through on the device image and on the native applet:
// every page shows exactly the lines the tool made, so the reader broke none of them itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/arm_image/image_library.h"
#include "tests/arm_image/image_runs.h"
#include "tests/support/set_lines.h"
#include "text/page_window.h"
#include "tools/device_text/device_font.h"
#include "tools/device_text/line_setter.h"

namespace vexo {
namespace {

using test::setLinesOf;

// Every line of the book as the reading screen shows it, from a fresh start on a library of its
// own (no saved place carries over): a page, then a page down (5) while a whole page is left,
// then a line down (4) at a time.
std::vector<std::string> shownLines(const std::string& text, std::unique_ptr<sim::AppletCpu> cpu,
                                    std::size_t lineCount) {
  test::TempFolder library;
  test::writeContainer(library.path(), 0x1209, {{"set", "Set", "lines", "", "", text}});
  sim::Firmware device(library.path(), std::move(cpu));
  device.launch();
  device.tick();
  sim::runScript(device, sim::parseScript("select").steps);
  const auto first = device.screenContents().pageLines;
  std::vector<std::string> lines(first.begin(), first.end());
  while (lines.size() < lineCount) {
    const bool wholePage = lineCount - lines.size() >= first.size();
    sim::runScript(device, sim::parseScript(wholePage ? "5" : "4").steps);
    const auto shown = device.screenContents().pageLines;
    if (wholePage) {
      lines.insert(lines.end(), shown.begin(), shown.end());
    } else {
      lines.push_back(shown.back());
    }
  }
  device.destroy();
  lines.resize(lineCount);
  return lines;
}

TEST(SetLinesOnTheDevice, EveryPageShowsTheSetLines) {
  if (!test::deviceImageBuilt()) GTEST_SKIP() << "no device image at " << test::deviceImagePath();
  const tools::Hyphenator hyphenator;
  const std::vector<std::uint8_t> prose = test::generateRussianProse(12000, 4);
  const std::string set = tools::setText(std::string(prose.begin(), prose.end()), &hyphenator);
  const std::vector<std::string> expected = setLinesOf(set);
  EXPECT_EQ(
      shownLines(set, std::make_unique<sim::ArmCpu>(test::deviceImagePath()), expected.size()),
      expected);
  EXPECT_EQ(shownLines(set, nullptr, expected.size()), expected);
}

}  // namespace
}  // namespace vexo
