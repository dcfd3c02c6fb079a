// `vexobook add` on PDF documents, as a user runs it on a folder of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

// The path is built from VEXO_SOURCE_DIR, so it leads into the source tree. The test copies the
// documents from there into its own folder and runs add on the copies.
std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/pdf" / name;
}

TEST(PdfBook, AFolderAddTakesPdfsWithTextAndNamesTheScanItRefused) {
  const TempFolder scratch, home;
  const std::filesystem::path books = home / "books", library = home / "library";
  std::filesystem::create_directories(books);
  std::filesystem::create_directories(library);
  std::filesystem::copy_file(fixture("russian.pdf"), books / "russian.pdf");
  std::filesystem::copy_file(fixture("scan.pdf"), books / "scan.pdf");
  const CommandRun added =
      runVexobook("add --paragraphs none " + quoted(library) + " " + quoted(books), scratch.path());
  // One refused document is enough for status 1, though the other one was added; the checks below
  // cover both outcomes of the same run.
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.errors.find("russian.pdf: PDF of 2 pages, "), std::string::npos) << added.errors;
  EXPECT_NE(added.errors.find("scan.pdf holds images of pages, not text"), std::string::npos)
      << added.errors;
  EXPECT_NE(added.out.find("as book 1: Паромщик / Иван Петров;"), std::string::npos) << added.out;
  const CommandRun text =
      runVexobook("extract " + quoted(library) + " --number 1 --utf8", scratch.path());
  // The search for a line end starts at byte 30 to get past the heading: "Глава первая" takes 23
  // bytes in UTF-8, so its two line ends are bytes 23 and 24. The cut then falls at the end of the
  // first paragraph.
  EXPECT_EQ(text.out.substr(0, text.out.find('\n', 30)),
            "Глава первая\n\nУтром над рекой стоял туман, и старый паромщик долго не решался "
            "отвалить от берега. Пассажиров было трое: учительница из соседнего села, молчаливый "
            "землемер с треногой и мальчик, которого послали за лекарством для бабушки.");
}

}  // namespace
}  // namespace vexo::test
