/*
 * Runs the program with numeric options at the edges of their ranges and checks that it accepts or
 * refuses each value. The first table covers options of read and preview, where an accepted scale
 * is proved by the width of the PNG and a refused number must leave no file. The second covers the
 * size options of add, judged by exit status alone. Both work on one small library made at the
 * start, and refusal means status 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim/front_ends/png.h"
#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

// Each number an option takes, at both ends of the range its help states and one past each.
TEST(OptionBounds, EveryNumberTheHelpAllowsIsTakenAndOnePastItIsNot) {
  const TempFolder folder;
  const std::filesystem::path library = folder / "library";
  std::filesystem::create_directory(library);
  writeContainer(library, 0x1209, {{"one", "Book one", "", "", "", "text"}});
  writeBytes(folder / "book.txt", {'A', ' ', 'b', 'o', 'o', 'k', '.'});
  const std::string dir = quoted(library);
  const std::string png = quoted(folder / "shot.png");
  // With --replace and the one id given below, later accepted runs can store the same book again.
  const std::string add = "add " + dir + " " + quoted(folder / "book.txt") + " --replace -q";
  const struct {
    std::string arguments;
    // The picture is 96 pixels wide at scale 1, so scale 8 gives 8 * 96 = 768.
    int width;  // of the PNG written; 0: none, the option is refused
  } cases[] = {
      {"read --library " + dir + " --keys select --screenshot " + png + " --scale 1", 96},
      {"read --library " + dir + " --keys select --screenshot " + png + " --scale 8", 768},
      {"read --library " + dir + " --keys select --screenshot " + png + " --scale 0", 0},
      {"read --library " + dir + " --keys select --screenshot " + png + " --scale 9", 0},
      {"preview " + dir + " --number 1 --png " + png + " --scale 1", 96},
      {"preview " + dir + " --number 1 --png " + png + " --scale 8", 768},
      {"preview " + dir + " --number 1 --png " + png + " --scale 0", 0},
      {"preview " + dir + " --number 1 --png " + png + " --scale 9", 0},
      {"preview " + dir + " --number 0 --png " + png, 0},
      {"preview " + dir + " --number 1 --page 0 --png " + png, 0},
  };
  for (const auto& c : cases) {
    // Without this, a picture left by an earlier case would fail the check that a refused run
    // writes none, or pass for the output of this one.
    std::filesystem::remove(folder / "shot.png");
    const CommandRun run = runVexobook(c.arguments, folder.path());
    EXPECT_EQ(run.status, c.width > 0 ? 0 : 2) << c.arguments << "\n" << run.errors;
    if (c.width == 0) {
      EXPECT_NE(run.errors.find(" takes "), std::string::npos) << c.arguments << "\n" << run.errors;
      EXPECT_FALSE(std::filesystem::exists(folder / "shot.png")) << c.arguments;
    } else {
      EXPECT_EQ(sim::readPng(folder / "shot.png").width, c.width) << c.arguments;
    }
  }
  // 64K is 65536, so 65535 is one too few; the upper limit of both options is 4294967295, the
  // largest 32-bit unsigned number.
  const struct {
    const char* option;
    bool taken;
  } sizes[] = {
      {"--container-size 64K", true},
      {"--container-size 65535", false},
      {"--container-size 4294967295", true},
      {"--container-size 4294967296", false},
      {"--split 256", true},
      {"--split 255", false},
      {"--split 4294967295", true},
      {"--split 4294967296", false},
  };
  for (const auto& c : sizes) {
    const CommandRun run = runVexobook(add + " --id b " + c.option, folder.path());
    EXPECT_EQ(run.status, c.taken ? 0 : 2) << c.option << "\n" << run.errors;
  }
}

}  // namespace
}  // namespace vexo::test
