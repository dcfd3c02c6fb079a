// Reading device images: the loader header is checked, and the symbol file beside an image, when
// present, gives its load address and the extent of its code.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "device/loader_header.h"
#include "sim/cpus/device_image.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

// Builds a 24-byte loader header followed by codeBytes of filler, so imageBytes(40) is 64 bytes
// long. The name begins at byte 4 and the loader word at byte 20, which the rejection cases alter.
std::vector<std::uint8_t> imageBytes(std::size_t codeBytes) {
  std::vector<std::uint8_t> bytes = {0x00, 0x00, 0x01, 0x20, 'V',  'e',  'x', 'o',
                                     'B',  'o',  'o',  'k',  ' ',  '0',  '.', '6',
                                     0,    0,    0,    0,    0x24, 0xE8, 0,   0};
  bytes.resize(bytes.size() + codeBytes, 0x70);
  return bytes;
}

// The stream is a temporary: it closes when the statement ends, so the whole text is in the file
// before the image is read.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(DeviceImageTest, WithoutSymbolsTheImageIsAtTheDefaultAddressAndAllCode) {
  test::TempFolder folder;
  test::writeBytes(folder / "vexobook.bin", imageBytes(40));
  const sim::DeviceImage image = sim::readDeviceImage(folder / "vexobook.bin");
  EXPECT_EQ(image.loadAddress, kDefaultLoadAddress);
  // The code begins right after the 24-byte header, and the entry is that address with its lowest
  // bit set: 24 becomes 25.
  EXPECT_EQ(image.entry, kDefaultLoadAddress + 25);
  EXPECT_EQ(image.codeStart, kDefaultLoadAddress + 24);
  EXPECT_EQ(image.codeEnd, kDefaultLoadAddress + 64);
  EXPECT_FALSE(image.symbols.has_value());
  EXPECT_EQ(image.bytes.size(), 64u);
}

TEST(DeviceImageTest, TheSymbolFileGivesAddressAndCodeExtent) {
  test::TempFolder folder;
  test::writeBytes(folder / "vexobook.bin", imageBytes(40));
  // Image start and end lie 0x40 apart, matching the 64 bytes written. The code end at 0x20 leaves
  // 8 bytes of code, where without symbols all 40 would count.
  writeText(folder / "vexobook.syms",
            "00300000 T __vexobook_image_start\n00300018 T __vexobook_entry\n"
            "00300018 00000004 T vexobookEntry\n00300020 T __vexobook_code_end\n"
            "00300040 D __vexobook_image_end\n");
  const sim::DeviceImage image = sim::readDeviceImage(folder / "vexobook.bin");
  EXPECT_EQ(image.loadAddress, 0x00300000u);
  EXPECT_EQ(image.entry, 0x00300019u);
  EXPECT_EQ(image.codeStart, 0x00300018u);
  EXPECT_EQ(image.codeEnd, 0x00300020u);
  ASSERT_TRUE(image.symbols.has_value());
  EXPECT_EQ(image.symbols->find("vexobookEntry")->size, 4u);
}

TEST(DeviceImageTest, RejectsFilesThatAreNoImageOfThisBuild) {
  struct BadImage {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* symbols;  // null: no symbol file
  };
  std::vector<std::uint8_t> wrongName = imageBytes(8);
  wrongName[4] = 'W';
  std::vector<std::uint8_t> wrongWord = imageBytes(8);
  wrongWord[20] = 0x25;
  std::vector<std::uint8_t> truncated = imageBytes(0);
  // Twenty bytes end inside the header, just before the loader word.
  truncated.resize(20);
  // The bigger image's symbols span 0x40 bytes, but imageBytes(8) has only 32. The last case names
  // a function and none of the boundary symbols.
  const BadImage cases[] = {
      {"too short for the header", truncated, nullptr},
      {"another program's name", wrongName, nullptr},
      {"another loader word", wrongWord, nullptr},
      {"symbols of a bigger image", imageBytes(8),
       "00200000 T __vexobook_image_start\n00200018 T __vexobook_entry\n"
       "00200020 T __vexobook_code_end\n00200040 D __vexobook_image_end\n"},
      {"symbols without the image's extent", imageBytes(8), "00200018 00000004 T vexobookEntry\n"},
  };
  for (const BadImage& bad : cases) {
    SCOPED_TRACE(bad.what);
    // Each case gets its own folder, so no symbol file is left over from the case before.
    test::TempFolder folder;
    test::writeBytes(folder / "vexobook.bin", bad.bytes);
    if (bad.symbols) writeText(folder / "vexobook.syms", bad.symbols);
    EXPECT_THROW(sim::readDeviceImage(folder / "vexobook.bin"), std::runtime_error);
  }
  // A missing image is reported by the same exception as a bad one.
  test::TempFolder empty;
  EXPECT_THROW(sim::readDeviceImage(empty / "vexobook.bin"), std::runtime_error);
}

}  // namespace
}  // namespace vexo
