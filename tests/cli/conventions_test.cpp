// What every command does alike, as GNU programs do: --version, --help and help COMMAND, "--",
// one form for usage errors, and an exit status that fails when standard output cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

// The loops in the help test and the usage error test run over these names, so a command not
// listed here escapes both. "help" is not among them and has cases of its own.
const char* const kCommands[] = {"compress", "decompress", "read",    "font",    "add",  "remove",
                                 "list",     "verify",     "preview", "extract", "serve"};

// A newline at the end of the text adds no empty last line, so back() is the last line really
// printed. Empty text gives an empty vector, on which back() must not be called.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ConventionsTest : public ::testing::Test {
 protected:
  // Runs before each test, so each one starts with a library of a single book. The full output
  // test counts on that: the book it adds must become book 2.
  void SetUp() override {
    std::filesystem::create_directory(library);
    writeContainer(library, 0x1209, {{"one", "Book one", "", "", "", numberedLines(20)}});
    writeBytes(scratch / "book.txt", {'T', 'e', 'x', 't'});
  }
  CommandRun vexobook(const std::string& arguments) const {
    return runVexobook(arguments, scratch.path());
  }
  // LIB stands for the library, BOOK for a text file.
  std::string withPaths(std::string arguments) const {
    // The search is case-sensitive, so "--library" stays as it is. It starts again from the front
    // after each replacement, so the loop ends only if the quoted path does not itself contain the
    // placeholder.
    for (std::size_t at; (at = arguments.find("LIB")) != std::string::npos;)
      arguments.replace(at, 3, quoted(library));
    for (std::size_t at; (at = arguments.find("BOOK")) != std::string::npos;)
      arguments.replace(at, 4, quoted(scratch / "book.txt"));
    return arguments;
  }

  // Must stay above library, whose initializer uses it: members are initialized in the order they
  // are declared.
  TempFolder scratch;
  std::filesystem::path library = scratch / "library";
};

TEST_F(ConventionsTest, VersionAndHelpAnswerEverywhere) {
  const std::string version = std::string("vexobook (VexoBook) ") + VEXO_VERSION + "\n";
  const CommandRun topVersion = vexobook("--version");
  EXPECT_EQ(topVersion.status, 0);
  EXPECT_EQ(topVersion.out, version);
  const CommandRun topHelp = vexobook("--help");
  EXPECT_EQ(topHelp.status, 0);
  EXPECT_EQ(vexobook("help").out, topHelp.out);
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    // The line break, two spaces and the space after the name tie the match to an entry of the
    // command list, so "read" inside a sentence of the help does not count.
    EXPECT_NE(topHelp.out.find(std::string("\n  ") + command + " "), std::string::npos);
    const CommandRun commandVersion = vexobook(std::string(command) + " --version");
    EXPECT_EQ(commandVersion.status, 0);
    EXPECT_EQ(commandVersion.out, version);
    const CommandRun help = vexobook(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: vexobook ") + command)) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    const CommandRun helpCommand = vexobook(std::string("help ") + command);
    EXPECT_EQ(helpCommand.status, 0);
    // Compared with the whole text of COMMAND --help, so the two ways to ask cannot drift apart.
    EXPECT_EQ(helpCommand.out, help.out);
  }
}

TEST_F(ConventionsTest, UsageErrorsHaveOneFormAndExitWithTwo) {
  // Ends the message only where no command was recognized at the top level; "help frobnicate" and
  // the errors of a known command come without it.
  const std::string kCommandList =
      "; the commands are compress, decompress, read, font, add, remove, list, verify, preview, "
      "extract, serve, help (without one, vexobook runs read)";
  // Each case gives the arguments, the name that must open the error line and return in the "Try"
  // line, and the message between them. With no known command that name is plain "vexobook", even
  // after a valid option such as --library.
  const struct {
    std::string arguments;
    std::string command;  // as the lines name it
    std::string message;
  } cases[] = {
      {"frobnicate", "vexobook", "unknown command or option 'frobnicate'" + kCommandList},
      {"help frobnicate", "vexobook help", "unknown command 'frobnicate'"},
      {"--versoin", "vexobook", "unknown command or option '--versoin'" + kCommandList},
      {"--library LIB --frobnicate", "vexobook",
       "unknown command or option '--frobnicate'" + kCommandList},
      {"read --frobnicate", "vexobook read", "unknown option '--frobnicate'"},
      {"list LIB --number", "vexobook list", "unknown option '--number'"},
      {"extract LIB --number", "vexobook extract", "option --number needs a value (N)"},
      {"list -q=1 LIB", "vexobook list", "option -q takes no value"},
      {"add LIB", "vexobook add", "expected DIR or CONTAINER and at least one BOOK"},
      {"extract LIB", "vexobook extract", "give either --number or --id"},
      {"serve --port 0", "vexobook serve", "--port takes a number from 1 to 65535, not '0'"},
      {"serve --port 65536", "vexobook serve",
       "--port takes a number from 1 to 65535, not '65536'"},
      {"serve books", "vexobook serve", "unexpected argument 'books'"},
      {"read --library LIB --keys 'select up'", "vexobook read",
       "unknown key 'up' (keys are 0-9, *, #, next, prev, select, back and relaunch)"},
  };
  for (const auto& c : cases) {
    const CommandRun run = vexobook(withPaths(c.arguments));
    EXPECT_EQ(run.status, 2) << c.arguments;
    // The whole of stderr is compared, so one extra line or a missing final newline fails the
    // case.
    EXPECT_EQ(run.errors, c.command + ": " + c.message + "\nTry '" + c.command +
                              " --help' for more information.\n")
        << c.arguments;
  }
  // No other arguments are given, so this also fixes which error wins: "add --frobnicate" must
  // complain of the option, not of the missing DIR and BOOK.
  for (const char* command : kCommands) {
    const CommandRun run = vexobook(std::string(command) + " --frobnicate");
    EXPECT_EQ(run.status, 2) << command;
    const std::string name = std::string("vexobook ") + command;
    EXPECT_EQ(run.errors, name + ": unknown option '--frobnicate'\nTry '" + name +
                              " --help' for more information.\n");
  }
}

TEST_F(ConventionsTest, DoubleDashEndsTheOptions) {
  // The book's file name looks like the quiet option. It has to be passed bare, as a path in front
  // would hide the dash, which is why the command below first changes to this folder.
  writeBytes(scratch / "-q", {'D', 'a', 's', 'h'});
  const std::string inScratch = "cd " + quoted(scratch.path()) + " && ";
  const std::string line = inScratch + quoted(VEXO_CLI_PATH) + " add " + quoted(library) +
                           " --id dash -- -q >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(line.c_str())), 0);
  // Getting the file's text back under the id "dash" shows that "-q" was taken as a book and not
  // as an option.
  const CommandRun extracted = vexobook("extract " + quoted(library) + " --id dash -o -");
  EXPECT_EQ(extracted.status, 0) << extracted.errors;
  EXPECT_EQ(extracted.out, "Dash");
  // After "--" both "--number" and "1" are plain arguments, which makes three where one is
  // expected: a usage error, not an extraction of book 1.
  const CommandRun dashNumber = vexobook("extract " + quoted(library) + " -- --number 1");
  EXPECT_EQ(dashNumber.status, 2);
  EXPECT_NE(dashNumber.errors.find("expected one DIR or CONTAINER"), std::string::npos);
}

TEST_F(ConventionsTest, AFullStandardOutputFailsEveryCommand) {
  // The cases share one library and run in order: "remove LIB --id added" needs the book that the
  // "add" case before it stored, and both messages call it book 2 because the library began with
  // one.
  const struct {
    std::string arguments;
    std::string command;
    std::string made;  // the change the command made all the same, which it must tell
  } cases[] = {
      {"--help", "vexobook", ""},
      {"--version", "vexobook", ""},
      {"help list", "vexobook help", ""},
      {"add --help", "vexobook add", ""},
      {"list --version", "vexobook list", ""},
      {"list LIB", "vexobook list", ""},
      {"verify LIB", "vexobook verify", ""},
      {"read --library LIB --keys select --print-page", "vexobook read", ""},
      {"extract LIB --number 1", "vexobook extract", ""},
      {"extract LIB --number 1 --utf8 -o -", "vexobook extract", ""},
      {"preview LIB --number 1 --png -", "vexobook preview", ""},
      {"font --png -", "vexobook font", ""},
      {"compress BOOK -", "vexobook compress", ""},
      {"add LIB BOOK --id added", "vexobook add", "added \"added\" to 1209.vbd as book 2"},
      {"remove LIB --id added", "vexobook remove", "removed \"added\" (book 2) from 1209.vbd"},
  };
  for (const auto& c : cases) {
    // Every write to /dev/full fails with "No space left on device". Standard error goes to a file
    // to be read below, and input comes from /dev/null so that no command waits for keys.
    const std::string line = quoted(VEXO_CLI_PATH) + " " + withPaths(c.arguments) +
                             " >/dev/full 2>" + quoted(scratch / "stderr") + " </dev/null";
    const int status = std::system(line.c_str());
    // Lost output is a failure at run time and gives 1, while a usage error gives 2.
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.arguments;
    // Only the last line is checked, so a command may report other things before it.
    const std::vector<std::string> errors = linesOf(fileText(scratch / "stderr"));
    ASSERT_FALSE(errors.empty()) << c.arguments;
    const std::string cause = "standard output: No space left on device";
    // With made empty, "list LIB" must end in "vexobook list: cannot write standard output: No
    // space left on device"; otherwise the change comes first, followed by ", but could not write
    // to" and the same cause.
    EXPECT_EQ(errors.back(), c.command + ": " +
                                 (c.made.empty() ? "cannot write " + cause
                                                 : c.made + ", but could not write to " + cause))
        << c.arguments;
  }
}

}  // namespace
}  // namespace vexo::test
