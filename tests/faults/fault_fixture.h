// The reader on a library of two books, driven through a firmware whose files fail as planned.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/firmware/fault_plan.h"
#include "storage/saved_state.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {

inline constexpr std::int32_t kLibraryFile = 0x1209;

class FaultTest : public ReaderTest {
 protected:
  void writeLibrary() {
    writeContainer(folder.path(), kLibraryFile,
                   {{"alpha", "Alpha", "", "", "", numberedLines(60)},
                    {"beta", "Beta", "", "", "", numberedLines(30)}});
  }
  sim::FaultPlan& faults() { return device.files().faults(); }

  // Cuts the state file back to record 0 and the trailer, as stores were before record 1 existed.
  void cutToRecord0() {
    std::vector<std::uint8_t> record0Only = stateFile();
    record0Only.resize(4 + kStateRecordSize);
    record0Only.insert(record0Only.end(), {0, 0, 0, 0, 0x7F, 0x41, 0x5A, 0x53});
    writeBytes(folder / "state.rms", record0Only);
  }

  // A bookmark as the applet holds it now: after a relaunch, as the store gave it back.
  static std::string slotBook(int n) {
    const auto* id = reinterpret_cast<const char*>(bookmarkSlot(n)->bookId);
    return std::string(id, strnlen(id, 10));
  }
  static std::int32_t slotLine(int n) { return bookmarkSlot(n)->topLine; }
};

}  // namespace vexo::test
