// add sets every line by default, or leaves breaking to the reader with --layout device: the two
// store the same text but for the setter's marks, which extract leaves out and the duplicate
// check looks past.
#include <gtest/gtest.h>

#include <string>

#include "common/cp1251.h"
#include "tests/support/command_run.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using test::quoted;

// Two empty libraries, device and set, take the same book with different layout options, so that
// what differs between them comes from the layout alone.
class LineLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::filesystem::path* library : {&device, &set}) {
      std::filesystem::create_directory(*library);
    }
    const std::vector<std::uint8_t> prose = test::generateRussianProse(30000, 2);
    std::string text = common::utf8FromCp1251(std::string(prose.begin(), prose.end()));
    // The carriage returns become line feeds after the conversion to UTF-8. Going byte by byte is
    // sound there, as no byte of a multibyte UTF-8 character equals '\r'.
    for (char& c : text) {
      if (c == '\r') c = '\n';
    }
    test::writeBytes(book, {text.begin(), text.end()});
  }
  test::CommandRun vexobook(const std::string& arguments) const {
    return test::runVexobook(arguments, folder.path());
  }
  test::CommandRun add(const std::filesystem::path& library, const std::string& options) const {
    return vexobook("add " + quoted(library) + " " + quoted(book) + " " + options);
  }
  // A failed run is recorded but does not stop the test; the caller still gets whatever was
  // printed.
  std::string extract(const std::filesystem::path& library, const std::string& options = "") const {
    const test::CommandRun run = vexobook("extract " + quoted(library) + " --number 1 " + options);
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.out;
  }
  // The pages `list` counts for book 1 by running the reader.
  std::string pages(const std::filesystem::path& library) const {
    const test::CommandRun run = vexobook("list " + quoted(library));
    std::istringstream lines(run.out);
    std::string line;
    // The first line is dropped as the heading; the second is the row of book 1.
    std::getline(lines, line);
    std::getline(lines, line);
    std::istringstream fields(line);
    std::string field;
    // Six reads into the same string leave the sixth word of the row. Words are split at white
    // space, so a new column before it would shift the result.
    for (int column = 0; column < 6; ++column) fields >> field;
    return field;
  }

  test::TempFolder folder;
  std::filesystem::path device = folder / "device";
  std::filesystem::path set = folder / "set";
  std::filesystem::path book = folder / "Проза.txt";
};

TEST_F(LineLayoutTest, SetLinesStoreTheDeviceTextWithMarks) {
  ASSERT_EQ(add(device, "--layout device -q").status, 0);
  // Added without -q, because the report on line setting is checked next.
  const test::CommandRun added = add(set, "");
  ASSERT_EQ(added.status, 0) << added.errors;
  EXPECT_NE(added.out.find(" lines, "), std::string::npos) << added.out;
  EXPECT_NE(added.out.find("% of lines hyphenated\n"), std::string::npos) << added.out;

  const std::string text = extract(device);
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing both long texts.
  EXPECT_TRUE(extract(set) == text);
  const std::string stored = extract(set, "--marks");
  // The marks make the stored text longer. The device copy has none, so --marks must change
  // nothing there.
  EXPECT_GT(stored.size(), text.size());
  EXPECT_TRUE(extract(device, "--marks") == text);
  EXPECT_EQ(vexobook("verify " + quoted(set)).status, 0);
  // Set lines break elsewhere than the reader's own, which for this prose gives another number of
  // pages.
  EXPECT_NE(pages(set), pages(device));
}

// Each library is offered its book again with other settings than it was stored with. A skipped
// duplicate is no failure: the status stays 0 and the notice goes to stderr.
TEST_F(LineLayoutTest, TheSameBookEitherWayIsADuplicate) {
  ASSERT_EQ(add(device, "--layout device -q").status, 0);
  ASSERT_EQ(add(set, "-q").status, 0);
  const struct {
    const std::filesystem::path* library;
    const char* options;
  } cases[] = {{&device, ""},
               {&device, "--hyphenate off"},
               {&set, "--layout device"},
               {&set, "--hyphenate off"}};
  for (const auto& c : cases) {
    const test::CommandRun again = add(*c.library, c.options);
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_NE(again.errors.find("skipped as a duplicate"), std::string::npos)
        << c.library->filename() << " " << c.options << ": " << again.errors;
  }
}

TEST_F(LineLayoutTest, BadLayoutOptionsAreUsageErrors) {
  for (const char* options : {"--layout reader", "--hyphenate yes"}) {
    const test::CommandRun run = add(set, options);
    EXPECT_EQ(run.status, 2) << options;
    // rfind from position 0 can match only at the very start, so this tests the prefix.
    EXPECT_EQ(run.errors.rfind("vexobook add: ", 0), 0u) << run.errors;
  }
}

}  // namespace
}  // namespace vexo
