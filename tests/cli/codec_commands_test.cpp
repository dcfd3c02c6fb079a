/*
 * Runs the compress and decompress commands on files in a temporary folder and judges them by exit
 * status, stderr and the files left behind. Each test fills a folder of its own and goes through
 * one local helper, which returns the status and hands back stderr on request. Status 1 means the
 * input could not be read or decoded in full, 2 that the arguments were wrong.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/command_run.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using test::quoted;

// The exit status of a vexobook run, its stderr kept in `errors`.
int runVexobook(const std::string& arguments, const test::TempFolder& folder,
                std::string* errors = nullptr) {
  const test::CommandRun run = test::runVexobook(arguments, folder.path());
  if (errors != nullptr) *errors = run.errors;
  return run.status;
}

TEST(CodecCommands, CompressThenDecompressGivesTheTextBack) {
  test::TempFolder folder;
  const std::vector<std::uint8_t> text = test::generateRussianProse(300000, 14);
  test::writeBytes(folder / "book.txt", text);
  ASSERT_EQ(
      runVexobook("compress " + quoted(folder / "book.txt") + " " + quoted(folder / "book.lzh"),
                  folder),
      0);
  const std::vector<std::uint8_t> stream = test::readBytes(folder / "book.lzh");
  // loadLe32 reads four bytes, so a shorter stream has to end the test here, which ASSERT does and
  // EXPECT would not.
  ASSERT_GE(stream.size(), 4u);
  EXPECT_EQ(common::loadLe32(stream.data()), static_cast<std::uint32_t>(text.size()));
  EXPECT_LT(stream.size(), text.size() / 2);

  ASSERT_EQ(
      runVexobook("decompress " + quoted(folder / "book.lzh") + " " + quoted(folder / "back.txt"),
                  folder),
      0);
  EXPECT_TRUE(test::readBytes(folder / "back.txt") == text);
}

TEST(CodecCommands, MissingInputIsReportedWithAFailingStatus) {
  test::TempFolder folder;
  // The folder starts empty, so an `out` found afterwards could only come from the command.
  for (const char* command : {"compress", "decompress"}) {
    std::string errors;
    EXPECT_EQ(runVexobook(std::string(command) + " " + quoted(folder / "missing") + " " +
                              quoted(folder / "out"),
                          folder, &errors),
              1)
        << command;
    EXPECT_NE(errors.find("missing"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder / "out")) << command;
  }
}

TEST(CodecCommands, CutStreamIsReportedAfterWritingWhatItHeld) {
  test::TempFolder folder;
  test::writeBytes(folder / "book.txt", test::generateRussianProse(50000, 15));
  ASSERT_EQ(
      runVexobook("compress " + quoted(folder / "book.txt") + " " + quoted(folder / "book.lzh"),
                  folder),
      0);
  std::vector<std::uint8_t> stream = test::readBytes(folder / "book.lzh");
  // The four length bytes survive the cut and still state the whole text, while about half of the
  // coded data is gone.
  stream.resize(stream.size() / 2);
  test::writeBytes(folder / "cut.lzh", stream);
  std::string errors;
  EXPECT_EQ(
      runVexobook("decompress " + quoted(folder / "cut.lzh") + " " + quoted(folder / "back.txt"),
                  folder, &errors),
      1);
  EXPECT_NE(errors.find("ends before"), std::string::npos) << errors;
  const std::vector<std::uint8_t> text = test::readBytes(folder / "book.txt");
  const std::vector<std::uint8_t> back = test::readBytes(folder / "back.txt");
  // What was written must be a non-empty, strictly shorter prefix of the text; output padded up to
  // the stated length would fail.
  EXPECT_GT(back.size(), 0u);
  EXPECT_LT(back.size(), text.size());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), text.begin()));
}

TEST(CodecCommands, WhatCannotBeAStreamIsRefusedAndNothingWritten) {
  test::TempFolder folder;
  // In the first case "Hell" is 48 65 6C 6C in hex, read little-endian as 0x6C6C6548, or
  // 1819043144. The 18 bytes left are 144 bits, and 840 is 14 matches of 60 bytes. The last case
  // passes its size, 6, because the string would otherwise end at the first zero byte.
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"Hello, this is a text\n",
       " is no LZHUF stream: its first 4 bytes state a text of 1819043144 bytes, and its 18 "
       "bytes after them hold at most 840"},
      {"ab", " holds 2 bytes, too few for the 4-byte text length a stream begins with"},
      // Sixteen bits after the length hold one match of 60 bytes at most.
      {std::string("\x3D\0\0\0\0\0", 6),
       " is no LZHUF stream: its first 4 bytes state a text of 61 bytes, and its 2 bytes after "
       "them hold at most 60"},
  };
  for (const auto& c : cases) {
    test::writeBytes(folder / "in", {c.bytes.begin(), c.bytes.end()});
    std::string errors;
    EXPECT_EQ(runVexobook("decompress " + quoted(folder / "in") + " " + quoted(folder / "out"),
                          folder, &errors),
              1);
    EXPECT_NE(errors.find("vexobook decompress: " + (folder / "in").string() + c.message),
              std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
  }
  // The most text its bits can hold, and an empty text, are streams.
  for (const std::string& bytes : {std::string("\x3C\0\0\0\0\0", 6), std::string(4, '\0')}) {
    // 0x3C is 60, just what two bytes can hold and one less than the 61 refused above; four zero
    // bytes state a length of 0. Only the refusal is ruled out here, the exit status is not looked
    // at.
    test::writeBytes(folder / "in", {bytes.begin(), bytes.end()});
    std::string errors;
    runVexobook("decompress " + quoted(folder / "in") + " " + quoted(folder / "out"), folder,
                &errors);
    EXPECT_EQ(errors.find("no LZHUF stream"), std::string::npos) << errors;
  }
}

TEST(CodecCommands, WrongUsageExitsWithTwo) {
  test::TempFolder folder;
  // One operand is too few and three are too many, while asking for help is a success.
  EXPECT_EQ(runVexobook("compress onlyone", folder), 2);
  EXPECT_EQ(runVexobook("decompress a b c", folder), 2);
  EXPECT_EQ(runVexobook("compress --help", folder), 0);
}

}  // namespace
}  // namespace vexo
