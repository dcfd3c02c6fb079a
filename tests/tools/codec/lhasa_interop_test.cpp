/*
 * Compresses several texts, wraps each as an LZH archive in a fresh folder, has the installed lha
 * or lhasa command unpack it, and compares the file byte for byte with the text. Where neither
 * command is found the test is skipped, so it passes judgement only on machines that have one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lh1_archive.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo {
namespace {

// The shell's exit status is 0 when the name resolves; lha is tried first, and an empty result
// makes the test skip.
std::string lhaProgram() {
  for (const char* program : {"lha", "lhasa"}) {
    if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0) {
      return program;
    }
  }
  return {};
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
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
      {"prose.txt", test::generateRussianProse(2 << 20, 12)},
  };
  for (const auto& [name, text] : texts) {
    test::TempFolder folder;
    test::writeBytes(folder / "book.lzh", test::lh1Archive(name, text, tools::compressBytes(text)));
    // The cd takes effect only in the shell that std::system starts, so the test's own directory
    // stays as it was.
    const std::string command =
        "cd '" + folder.path().string() + "' && " + program + " xq book.lzh >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
    EXPECT_TRUE(test::readBytes(folder / name) == text) << name;
  }
}

}  // namespace
}  // namespace vexo
