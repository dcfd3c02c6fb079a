// The reader in a terminal, as a user meets it: started by a shell with job control on a
// pseudo-terminal, suspended with Ctrl-Z, brought back with fg, ended with Ctrl-C.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/terminal_session.h"

namespace vexo::test {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h";
constexpr char kCtrlC = 0x03;
constexpr char kCtrlZ = 0x1A;

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeContainer(library.path(), 0x1209,
                   {{"one", "Book one", "", "", "", numberedLines(30)},
                    {"two", "Book two", "", "", "", numberedLines(30)}});
  }
  std::string readCommand() const {
    return quoted(VEXO_CLI_PATH) + " read --library " + quoted(library.path());
  }
  std::string selectedBookId() const {
    const std::vector<std::uint8_t> state = readBytes(library / "state.rms");
    if (state.size() < 18) return "<none>";
    const char* id = reinterpret_cast<const char*>(state.data() + 8);
    return std::string(id, strnlen(id, 10));
  }
  TempFolder library;
};

TEST_F(TerminalSessionTest, CtrlZGivesTheShellItsTerminalAndFgTakesItBackRedrawn) {
  // Between the stop and fg the script prints the terminal's modes as the shell finds them.
  TerminalSession session(
      "set -m\n" + readCommand() +
      "\n"
      "echo \"modes:$(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' "
      "| tr '\\n' ' ')\"\n"
      "fg\n"
      "echo \"status=$?\"\n");
  ASSERT_TRUE(session.waitFor(kEnterScreen)) << session.output();
  session.type(std::string(1, kCtrlZ));
  ASSERT_TRUE(session.waitFor("modes:icanon echo \r\n")) << session.output();
  const std::size_t stopped = session.output().size();
  ASSERT_TRUE(session.waitFor(kEnterScreen, 2)) << session.output().substr(stopped);
  // Back in its own modes, the reader takes keys without Enter: Space, then q.
  session.type(" q");
  ASSERT_TRUE(session.waitFor("status=0\r\n")) << session.output().substr(stopped);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(selectedBookId(), "two");
}

TEST_F(TerminalSessionTest, CtrlCEndsTheReaderWithStatus130AndGivesTheTerminalBack) {
  TerminalSession session(readCommand() +
                          "\necho \"status=$? modes:$(stty -a | tr ' ;' '\\n\\n' "
                          "| grep -xE -- '-?(icanon|echo)' | tr '\\n' ' ')\"\n");
  ASSERT_TRUE(session.waitFor(kEnterScreen)) << session.output();
  session.type(std::string(1, kCtrlC));
  EXPECT_TRUE(session.waitFor("status=130 modes:icanon echo \r\n")) << session.output();
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace vexo::test
