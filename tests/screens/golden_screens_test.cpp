// The screens pixel for pixel against golden PNGs in tests/golden/. After a deliberate change of
// the look, regenerate them with VEXO_UPDATE_GOLDEN=1 and look at every image before committing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/front_ends/png.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/reader_fixture.h"

namespace vexo::test {
namespace {

// One screen to compare: the keys are played after the launch, from the library screen. The name
// serves twice, as the golden file's name with its hyphens and as the test's name without them.
struct GoldenCase {
  const char* name;
  bool withBooks;
  const char* keys;
};

// Test names and ctest listings show the case by its name.
void PrintTo(const GoldenCase& testCase, std::ostream* out) { *out << testCase.name; }

class GoldenScreens : public ReaderTest, public ::testing::WithParamInterface<GoldenCase> {};

// Mixes Cyrillic, Latin, digits and punctuation, so that the reading page draws glyphs of each
// kind. The \r ends the first paragraph.
std::string storyText() {
  return cp1251(
      "Утром над рекой стоял туман, и лодки у причала казались нарисованными серым карандашом. "
      "Старик вышел на берег, долго смотрел на воду и наконец сказал: \"Сегодня будет ясно\".\r"
      "The quick brown fox jumps over the lazy dog: 0123456789.");
}

TEST_P(GoldenScreens, MatchTheirGoldenImage) {
  if (GetParam().withBooks) {
    writeContainer(folder.path(), 0x1209,
                   {{"story", cp1251("Утро над рекой"), cp1251("Рассказ"), cp1251("Иван Петров"),
                     cp1251("2026"), storyText()}});
  }
  device.launch();
  keys(GetParam().keys);
  device.tick();
  device.paint();
  const sim::Image actual = sim::imageOf(device.display(), 1);
  const std::filesystem::path golden = std::filesystem::path(VEXO_SOURCE_DIR) / "tests" / "golden" /
                                       (std::string(GetParam().name) + ".png");
  // Only the value 1 updates. The new image is written before the golden one is read back, so an
  // updating run compares the screen with itself and passes whatever it looks like.
  if (const char* update = std::getenv("VEXO_UPDATE_GOLDEN");
      update && std::string(update) == "1") {
    sim::writePng(golden, actual);
  }
  const sim::Image expected = sim::readPng(golden);
  // The sizes must agree before the loop below, which walks the actual pixels and uses the same
  // index into the expected ones.
  ASSERT_EQ(expected.width, actual.width);
  ASSERT_EQ(expected.height, actual.height);
  int differing = 0;
  for (std::size_t i = 0; i < actual.grey.size(); ++i)
    differing += actual.grey[i] != expected.grey[i];
  EXPECT_EQ(differing, 0) << "pixels differ from " << golden;
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreens,
                         ::testing::Values(GoldenCase{"library", true, ""},
                                           GoldenCase{"no-books", false, ""},
                                           GoldenCase{"reading-page", true, "select"},
                                           GoldenCase{"save-prompt", true, "select *"},
                                           GoldenCase{"restore-prompt-library", true, "#"}),
                         [](const auto& paramInfo) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so "no-books" becomes "nobooks". Two cases must not
                           // become equal once their hyphens are gone.
                           std::string name = paramInfo.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace vexo::test
