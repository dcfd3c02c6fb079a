#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "support/temp_folder.h"
#include "tools/lzhuf_encoder.h"
#include "tools/russian_prose.h"

namespace vexo {
namespace {

// LHA's CRC-16 (the ARC one): reflected polynomial 0x8005, initial value 0.
std::uint16_t crc16Arc(const std::vector<std::uint8_t>& bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

// A one-member level-0 archive whose member is stored with method -lh1-: the LZHUF bit stream
// without its 4-byte length, which the header's original size takes over.
std::vector<std::uint8_t> lh1Archive(const std::string& name,
                                     const std::vector<std::uint8_t>& text) {
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  const std::size_t codedSize = stream.size() - 4;
  std::vector<std::uint8_t> header{0, 0, '-', 'l', 'h', '1', '-'};
  common::appendLe32(header, static_cast<std::uint32_t>(codedSize));
  common::appendLe32(header, static_cast<std::uint32_t>(text.size()));
  common::appendLe32(header, 0x5A210000);  // MS-DOS time and date: 2025-01-01 00:00
  header.push_back(0x20);                  // archive attribute
  header.push_back(0);                     // header level
  header.push_back(static_cast<std::uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  common::appendLe16(header, crc16Arc(text));
  header[0] = static_cast<std::uint8_t>(header.size() - 2);
  std::uint8_t checksum = 0;
  for (std::size_t i = 2; i < header.size(); ++i)
    checksum = static_cast<std::uint8_t>(checksum + header[i]);
  header[1] = checksum;

  std::vector<std::uint8_t> archive = header;
  archive.insert(archive.end(), stream.begin() + 4, stream.end());
  archive.push_back(0);  // end of archive
  return archive;
}

std::string lhaProgram() {
  for (const char* program : {"lha", "lhasa"}) {
    if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0) {
      return program;
    }
  }
  return {};
}

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// lhasa is an independent decoder of the same bit stream: its tree, rebuilds and position
// code must agree with the encoder's for the text to come back with the right CRC.
TEST(LhasaInterop, ExtractsTheEncodersOutputExactly) {
  const std::string program = lhaProgram();
  if (program.empty()) GTEST_SKIP() << "neither lha nor lhasa is installed";

  std::vector<std::uint8_t> spaces{'q'};
  spaces.insert(spaces.end(), 3000, ' ');
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> texts = {
      {"one.txt", {'x'}},
      {"run.txt", std::vector<std::uint8_t>(50000, 'a')},
      {"spaces.txt", spaces},
      {"random.bin", randomBytes(200000)},
      {"prose.txt", tools::generateRussianProse(2 << 20, 12)},
  };
  for (const auto& [name, text] : texts) {
    test::TempFolder folder;
    test::writeBytes(folder / "book.lzh", lh1Archive(name, text));
    const std::string command =
        "cd '" + folder.path().string() + "' && " + program + " xq book.lzh >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    EXPECT_TRUE(test::readBytes(folder / name) == text) << name;
  }
}

}  // namespace
}  // namespace vexo
