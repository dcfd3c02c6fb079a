/*
 * Checks that numbers are loaded, stored and appended low byte first, and that library files get
 * their names from ids.
 */
#include "common/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/library_files.h"

namespace vexo {
namespace {

TEST(LittleEndian, LoadsAndStoresTheLowByteFirst) {
  std::vector<std::uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF};
  EXPECT_EQ(common::loadLe32(bytes.data()), 0x12345678u);
  EXPECT_EQ(common::loadLe16(bytes.data() + 4), 0xFFFEu);
  // Reads 34 12 FE FF, across the two values loaded before.
  EXPECT_EQ(common::loadLe32(bytes.data() + 2), 0xFFFE1234u);

  common::storeLe32(bytes.data() + 1, 0xA1B2C3D4u);
  // Overlaps the store above: its high byte 0xA1 at offset 4 is overwritten by 0x02.
  common::storeLe16(bytes.data() + 4, 0x0102);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x78, 0xD4, 0xC3, 0xB2, 0x02, 0x01}));

  std::vector<std::uint8_t> appended;
  common::appendLe32(appended, 0x00FF0180u);
  common::appendLe16(appended, 0xBEEF);
  EXPECT_EQ(appended, (std::vector<std::uint8_t>{0x80, 0x01, 0xFF, 0x00, 0xEF, 0xBE}));
}

TEST(LibraryFiles, NumberedFilesAreNamedByTheirIdInHex) {
  EXPECT_EQ(common::numberedFileName(0x1209), "1209.vbd");
  EXPECT_EQ(common::numberedFileName(0x121D), "121d.vbd");
  // Short ids are padded with zeros to four digits.
  EXPECT_EQ(common::numberedFileName(0x12), "0012.vbd");
  EXPECT_EQ(common::kStateFileName, "state.rms");
}

}  // namespace
}  // namespace vexo
