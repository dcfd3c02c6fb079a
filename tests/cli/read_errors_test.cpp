// Every read of a library's containers failing in turn (EIO, injected by strace) under each command
// that reads them: the command stops, names the file and the error, exits with 1 and changes
// nothing, however far it had come.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/library_builder.h"
#include "tests/support/strace_run.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

using test::quoted;

struct ReadErrorCase {
  const char* name;
  std::string command;  // as its messages name it
  // LIB stands for the library, BOOK for a text that it holds already, OTHER for one it does not,
  // LONG for one that it stores in parts, OUT for an output file beside them.
  std::string arguments;
  // Every read of the run fails in turn, not only those of the containers: the program's own
  // shared libraries, the book added and the tool's temporary files too.
  bool everyRead = false;
};

std::ostream& operator<<(std::ostream& out, const ReadErrorCase& c) { return out << c.name; }

// Part `number` of 3 of the book "longsto", as the book tool stores parts.
test::TestBook part(int number) {
  std::string text = test::numberedLines(10 * number);
  if (number < 3)
    text += test::cp1251("\rПродолжение: часть " + std::to_string(number + 1) + " из 3");
  return {"longsto." + std::to_string(number),
          "Long story",
          "",
          "",
          test::cp1251("часть " + std::to_string(number) + " из 3"),
          text};
}

class ReadErrorsTest : public ::testing::TestWithParam<ReadErrorCase> {
 protected:
  void SetUp() override {
    if (const std::string why = test::straceUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // A split book across two containers, between two whole books.
    std::filesystem::create_directory(pristine);
    test::writeContainer(
        pristine, 0x1209,
        {{"alpha", "Alpha", "", "", "", test::numberedLines(12)}, part(1), part(2)});
    test::writeContainer(pristine, 0x120a,
                         {part(3), {"beta", "Beta", "", "", "", test::numberedLines(5)}});
    // A book whose text the file BOOK holds too, for the duplicate check.
    test::writeBytes(book, {'G', 'a', 'm', 'm', 'a', '.'});
    test::writeBytes(other, {'D', 'e', 'l', 't', 'a', '.'});
    const std::string longText = test::numberedLines(600);
    test::writeBytes(longBook, std::vector<std::uint8_t>(longText.begin(), longText.end()));
    const test::CommandRun added = test::runVexobook(
        "add -q " + quoted(pristine) + " " + quoted(book) + " --id gamma", folder.path());
    ASSERT_EQ(added.status, 0) << added.errors;
  }

  // Every entry of a folder and its bytes, hidden ones too.
  static std::map<std::string, std::vector<std::uint8_t>> contents(
      const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files[entry.path().filename().string()] = test::readBytes(entry.path());
    return files;
  }

  // What a run of the case left: its exit status and messages, the library and its output file.
  struct Outcome {
    test::CommandRun run;
    std::map<std::string, std::vector<std::uint8_t>> library;
    std::optional<std::vector<std::uint8_t>> output;
    std::string failedFile;  // the file of the read that was failed; empty when none was
  };

  // Runs the case on a fresh copy of the library under strace, which fails the `when`th call of
  // `systemCall` on one of its containers with EIO (none for 0).
  Outcome runWithReadError(const std::string& systemCall, int when) {
    std::filesystem::remove_all(library);
    std::filesystem::copy(pristine, library);
    std::filesystem::remove(output);
    const std::string arguments = test::withPathsFor(
        GetParam().arguments,
        {{"LIB", library}, {"BOOK", book}, {"OTHER", other}, {"LONG", longBook}, {"OUT", output}});
    std::string options = "-y -o " + quoted(trace) + " -e trace=" + systemCall;
    if (when > 0) options += " -e inject=" + systemCall + ":error=EIO:when=" + std::to_string(when);
    if (!GetParam().everyRead) {
      for (const char* name : {"1209.vbd", "120a.vbd"}) options += " -P " + quoted(library / name);
    }
    const std::string command =
        test::underStrace(options, quoted(VEXO_CLI_PATH) + " " + arguments) + " >" +
        quoted(folder / "stdout.txt") + " 2>" + quoted(folder / "stderr.txt") + " </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome{{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                     test::fileText(folder / "stdout.txt"), test::fileText(folder / "stderr.txt")},
                    contents(library),
                    std::nullopt,
                    test::injectedFile(trace)};
    if (std::filesystem::exists(output)) outcome.output = test::readBytes(output);
    return outcome;
  }

  test::TempFolder folder;
  std::filesystem::path pristine = folder / "pristine";
  std::filesystem::path library = folder / "library";
  std::filesystem::path book = folder / "gamma.txt";
  std::filesystem::path other = folder / "delta.txt";
  std::filesystem::path longBook = folder / "epsilon.txt";
  std::filesystem::path output = folder / "output";
  std::filesystem::path trace = folder / "trace";
};

// A read (or a seek before it) that fails may be retried by the C library and then succeed: the
// command then does all it was asked, as it does without the fault.
TEST_P(ReadErrorsTest, EveryReadErrorStopsTheCommandAndChangesNothing) {
  const Outcome clean = runWithReadError("read", 0);
  ASSERT_EQ(clean.run.status, 0) << clean.run.errors;
  int stopped = 0;
  for (const char* systemCall : {"read", "pread64", "lseek"}) {
    for (int when = 1;; ++when) {
      ASSERT_LT(when, 200) << "the calls of " << systemCall << " never came to an end";
      const Outcome faulty = runWithReadError(systemCall, when);
      if (faulty.failedFile.empty()) break;  // past the last call
      SCOPED_TRACE(std::string(systemCall) + " " + std::to_string(when) + " of " +
                   faulty.failedFile);
      // Only a sanitizer's runtime reads there, before the program starts and as it ends.
      if (faulty.failedFile.starts_with("/proc/")) continue;
      if (faulty.run.status == 127 &&
          faulty.run.errors.find("error while loading shared libraries") != std::string::npos) {
        EXPECT_TRUE(faulty.library == contents(pristine)) << "the library changed";
        continue;  // the program never ran
      }
      if (faulty.run.status == 0) {
        EXPECT_EQ(faulty.run.out, clean.run.out);
        EXPECT_TRUE(faulty.library == clean.library) << "the library is not as it should be";
        EXPECT_TRUE(faulty.output == clean.output) << "the output is not as it should be";
        continue;
      }
      ++stopped;
      EXPECT_EQ(faulty.run.status, 1) << faulty.run.errors;
      EXPECT_TRUE(faulty.run.errors.starts_with(GetParam().command + ": ")) << faulty.run.errors;
      // A seek of a temporary file being written fails its write.
      const bool named =
          faulty.run.errors.find("cannot read " + faulty.failedFile + ": Input/output error") !=
              std::string::npos ||
          faulty.run.errors.find("cannot write the temporary file " + faulty.failedFile +
                                 ": Input/output error") != std::string::npos;
      EXPECT_TRUE(named) << faulty.run.errors;
      EXPECT_EQ(faulty.run.out, "");
      EXPECT_FALSE(faulty.output) << "an output was written";
      EXPECT_TRUE(faulty.library == contents(pristine)) << "the library changed";
    }
  }
  EXPECT_GE(stopped, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReadErrorsTest,
    ::testing::Values(
        ReadErrorCase{"List", "vexobook list", "list -q LIB"},
        ReadErrorCase{"Verify", "vexobook verify", "verify -q LIB"},
        ReadErrorCase{"RemoveASplitBook", "vexobook remove", "remove -q LIB --id longsto"},
        ReadErrorCase{"ReplaceABook", "vexobook add", "add -q LIB BOOK --id beta --replace"},
        ReadErrorCase{"AddADuplicate", "vexobook add", "add -q LIB BOOK", true},
        // The library's failure is the run's, not the duplicate's: the other book is not added.
        ReadErrorCase{"AddADuplicateAndAnother", "vexobook add", "add -q LIB BOOK OTHER"},
        // The text is read again where it is cut into parts.
        ReadErrorCase{"AddABookInParts", "vexobook add", "add -q LIB LONG --split 4K", true},
        ReadErrorCase{"ExtractASplitBook", "vexobook extract", "extract LIB --id longsto -o OUT"},
        ReadErrorCase{"Preview", "vexobook preview", "preview LIB --number 2 --png OUT"}),
    [](const ::testing::TestParamInfo<ReadErrorCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace vexo
