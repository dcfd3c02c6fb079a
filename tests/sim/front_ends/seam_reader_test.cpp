// The seam between the applet and the simulator: the record the applet publishes names the state
// it really uses, and the simulator refuses a record it cannot read rather than misread it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "app/applet_seam.h"
#include "screens/bookmark_prompt.h"
#include "screens/ui_mode.h"
#include "sim/firmware/firmware.h"
#include "storage/library_scan.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"
#include "text/page_window.h"

namespace vexo {
namespace {

class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeContainer(folder.path(), 0x1209, {{"one", "First book", "", "", "", "text"}});
    device.launch();
  }
  HostWord addressOf(const void* pointer) { return device.memory().addressOf(pointer).value(); }

  // Declared before device because members are constructed in order and device takes
  // folder.path(); destruction runs in reverse, so the folder outlives the device that reads it.
  test::TempFolder folder;
  sim::Firmware device{folder.path()};
};

TEST_F(SeamTest, TheRecordNamesTheStateTheAppletUses) {
  EXPECT_EQ(vexobookAppletSeam.version, kAppletSeamVersion);
  EXPECT_EQ(vexobookAppletSeam.uiMode, addressOf(uiModeLocation()));
  EXPECT_EQ(vexobookAppletSeam.promptMode, addressOf(promptModeLocation()));
  EXPECT_EQ(vexobookAppletSeam.pageLines, addressOf(lineSlot(0)));
  EXPECT_EQ(vexobookAppletSeam.currentBookIndex, addressOf(&currentBookIndex));
  EXPECT_EQ(vexobookAppletSeam.currentBook, addressOf(&currentBook));
  EXPECT_EQ(device.screenContents().bookLines[0], "First book");
}

// One way to spoil the record: damage edits it in place, and message is a fragment the error text
// must contain, not the whole text.
struct DamagedRecord {
  const char* name;
  std::function<void(AppletSeam&)> damage;
  std::string message;
};

void PrintTo(const DamagedRecord& record, std::ostream* out) { *out << record.name; }

// The first message is built from kAppletSeamVersion, so it stays right when the version is
// raised. The last row's address is nonzero but lies only 16 bytes below 2^32, too few for a
// currentBook with its ten-byte id and its text lines.
const DamagedRecord kDamagedRecords[] = {
    {"NextVersion", [](AppletSeam& seam) { ++seam.version; },
     "the applet's seam record is version " + std::to_string(kAppletSeamVersion + 1) +
         ", this simulator reads version " + std::to_string(kAppletSeamVersion) + ":"},
    {"NoVersion", [](AppletSeam& seam) { seam.version = 0; }, "is version 0,"},
    {"PageLinesNowhere", [](AppletSeam& seam) { seam.pageLines = 0; },
     "names no memory for the page lines"},
    {"BookPastTheState", [](AppletSeam& seam) { seam.currentBook = 0xFFFFFFF0; },
     "names no memory for currentBook"},
};

class DamagedSeamTest : public SeamTest, public ::testing::WithParamInterface<DamagedRecord> {};

TEST_P(DamagedSeamTest, IsRefusedWithAReason) {
  // The record is a global that outlives this test, so the copy is put back below; otherwise later
  // tests in the same process would read the damaged one.
  const AppletSeam published = vexobookAppletSeam;
  GetParam().damage(vexobookAppletSeam);
  try {
    device.screenContents();
    // ADD_FAILURE does not return from the test, so the record is still restored after an
    // unexpected success.
    ADD_FAILURE() << "read a damaged record";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
  }
  vexobookAppletSeam = published;
  // The same device reads the restored record, so a refusal must leave nothing behind that blocks
  // later reads.
  EXPECT_EQ(device.screenContents().bookLines[0], "First book");
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedSeamTest, ::testing::ValuesIn(kDamagedRecords),
                         [](const ::testing::TestParamInfo<DamagedRecord>& param) {
                           // GoogleTest makes this part of the test's name, so each name must be
                           // unique and free of spaces and punctuation.
                           return param.param.name;
                         });

}  // namespace
}  // namespace vexo
