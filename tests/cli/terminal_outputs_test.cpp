// Images asked for on standard output while it is a terminal, through the real program on a
// pseudo-terminal: refused, since their bytes would only garble the screen; through a pipe
// written as ever.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/terminal_session.h"

namespace vexo::test {
namespace {

TEST(TerminalOutputs, AnImageIsNotWrittenToATerminalButThroughAPipe) {
  const TempFolder library;
  writeContainer(library.path(), 0x1209, {{"one", "Book one", "", "", "", numberedLines(30)}});
  const std::string program = quoted(VEXO_CLI_PATH);
  const struct {
    std::string arguments;
    std::string command;
  } cases[] = {
      {"preview " + quoted(library.path()) + " --number 1 --png -", "vexobook preview"},
      {"read --library " + quoted(library.path()) + " --keys select --screenshot -",
       "vexobook read"},
      {"font --png -", "vexobook font"},
  };
  // The pipe is read to its end, so that the writer never meets a closed pipe (SIGPIPE, 141).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    TerminalSession session(program + " " + c.arguments + "\necho \"status=$?\"\n" + program + " " +
                            c.arguments +
                            " | { head -c 4; cat >/dev/null; } | od -An -c | tr -d ' \\n'\n"
                            "echo \" piped=${PIPESTATUS[0]}\"\n");
    ASSERT_TRUE(session.waitFor(" piped=")) << session.output();
    ASSERT_TRUE(session.waitFor("\r\n", 1, session.output().find(" piped="))) << session.output();
    EXPECT_NE(
        session.output().find(c.command + ": standard output is a terminal, and a PNG image there "
                                          "would only garble the screen"),
        std::string::npos)
        << session.output();
    EXPECT_NE(session.output().find("status=1\r\n"), std::string::npos) << session.output();
    EXPECT_NE(session.output().find("211PNG piped=0\r\n"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
  }
}

}  // namespace
}  // namespace vexo::test
