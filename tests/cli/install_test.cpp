// `cmake --install` of this build into a staging folder (DESTDIR), and the installed program at
// work there: its sample library, man page and bash completion where the system looks for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

// An installed path under the staging folder.
std::filesystem::path staged(const TempFolder& destination, const std::filesystem::path& path) {
  return destination.path() / path.relative_path();
}

TEST(Install, PutsTheProgramAndItsFilesWhereTheSystemLooks) {
  const TempFolder destination;
  const TempFolder scratch;
  const std::string install = "DESTDIR=" + quoted(destination.path()) + " " +
                              quoted(VEXO_CMAKE_COMMAND) + " --install " + quoted(VEXO_BUILD_DIR) +
                              " >" + quoted(scratch / "install.log") + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << fileText(scratch / "install.log");

  const std::filesystem::path program = staged(destination, VEXO_INSTALLED_PROGRAM);
  const std::filesystem::path samples = staged(destination, VEXO_INSTALLED_SAMPLES);
  ASSERT_TRUE(std::filesystem::is_regular_file(program));
  ASSERT_TRUE(std::filesystem::is_regular_file(samples / "1209.vbd"));
  const std::string manPage = fileText(staged(destination, VEXO_INSTALLED_MAN_PAGE));
  EXPECT_TRUE(manPage.find(".TH VEXOBOOK \"1\"") != std::string::npos) << manPage.substr(0, 300);
  EXPECT_NE(manPage.find(std::string("\"VexoBook ") + VEXO_VERSION + "\""), std::string::npos);
  for (const char* command : {"add", "extract", "list", "read", "verify"}) {
    EXPECT_NE(manPage.find(std::string(".SS \"vexobook ") + command + "\""), std::string::npos)
        << command;
  }
  EXPECT_NE(manPage.find("\\-\\-container\\-size"), std::string::npos);
  EXPECT_NE(manPage.find("Keys in the terminal"), std::string::npos);
  EXPECT_NE(manPage.find("Home End"), std::string::npos);

  // The installed program reads the installed sample library, not the build tree's: a library of
  // its own put there shows.
  writeContainer(samples, 0x1209, {{"mine", "Installed here", "", "", "", "Text"}});
  const std::string read = "HOME=" + quoted(scratch / "home") +
                           " XDG_DATA_HOME= " + quoted(program) + " read --print-page >" +
                           quoted(scratch / "page") + " 2>&1";
  ASSERT_EQ(std::system(read.c_str()), 0) << fileText(scratch / "page");
  EXPECT_TRUE(fileText(scratch / "page").starts_with("Installed here\n"))
      << fileText(scratch / "page");

  // Its completion asks it.
  const std::string complete =
      "bash -c 'source " + staged(destination, VEXO_INSTALLED_COMPLETION).string() +
      "; COMP_WORDS=(" + program.string() + " verify --); COMP_CWORD=2; _vexobook; echo " +
      "\"${COMPREPLY[*]}\"' >" + quoted(scratch / "completed") + " 2>&1";
  ASSERT_EQ(std::system(complete.c_str()), 0) << fileText(scratch / "completed");
  const std::string completed = fileText(scratch / "completed");
  EXPECT_NE(completed.find("--help"), std::string::npos) << completed;
  EXPECT_NE(completed.find("--version"), std::string::npos) << completed;
}

}  // namespace
}  // namespace vexo::test
