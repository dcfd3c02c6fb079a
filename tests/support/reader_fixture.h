// A library folder, a simulated handheld on it, and helpers to drive the reader as the firmware
// would: key presses followed by timer ticks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/script.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {

class ReaderTest : public ::testing::Test {
 protected:
  TempFolder folder;
  sim::Firmware device{folder.path()};

  void keys(const std::string& script) {
    const sim::ParsedScript parsed = sim::parseScript(script);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    for (const sim::ScriptStep& step : parsed.steps) sim::runStep(device, step);
  }
  sim::ScreenContents screen() const { return device.screenContents(); }
  std::vector<std::string> page() const {
    const sim::ScreenContents contents = screen();
    return {contents.pageLines.begin(), contents.pageLines.end()};
  }
  std::vector<std::uint8_t> stateFile() const { return readBytes(folder / "state.rms"); }
  // A little-endian word of record 0's data (the saved state) at `offset`.
  std::uint32_t savedWord(std::size_t offset) const {
    const std::vector<std::uint8_t> bytes = stateFile();
    const std::size_t at = 4 + offset;
    if (bytes.size() < at + 4) return 0xFFFFFFFF;
    return common::loadLe32(bytes.data() + at);
  }
  std::string savedId(std::size_t offset) const {
    const std::vector<std::uint8_t> bytes = stateFile();
    if (bytes.size() < 4 + offset + 10) return "<none>";
    const char* text = reinterpret_cast<const char*>(bytes.data() + 4 + offset);
    return std::string(text, strnlen(text, 10));
  }
  std::int32_t savedTopLine() const { return static_cast<std::int32_t>(savedWord(28)); }
};

inline std::vector<std::string> linesFrom(int first, int last) {
  std::vector<std::string> lines;
  for (int i = first; i <= last; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

}  // namespace vexo::test
