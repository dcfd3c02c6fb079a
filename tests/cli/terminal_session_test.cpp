// The reader in a terminal, as a user meets it: started by a shell with job control on a
// pseudo-terminal, suspended with Ctrl-Z, brought back with fg, ended with Ctrl-C, busy with a
// slow key; and a batch add ended with Ctrl-C.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/library_builder.h"
#include "tests/support/russian_prose.h"
#include "tests/support/terminal_session.h"

namespace vexo::test {
namespace {

constexpr char kEnterScreen[] = "\x1b[?1049h";
constexpr char kCtrlC = 0x03;
constexpr char kCtrlZ = 0x1A;
constexpr char kEndKey[] = "\x1b[F";
// What the shell finds of the terminal's modes after a command: "modes:icanon echo ".
constexpr char kPrintModes[] =
    "echo \"status=$? modes:$(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' "
    "| tr '\\n' ' ')\"\n";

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

// End in a long book keeps the emulated core at work for about a second (the page window decodes
// the book from its start), far past the moment after which the notice shows.
TEST_F(TerminalSessionTest, ASlowKeyShowsWorkingAndCtrlCEndsTheReaderOnceItIsDone) {
  if (!std::filesystem::exists(VEXO_DEVICE_IMAGE)) GTEST_SKIP() << "no device image";
  const std::vector<std::uint8_t> prose = generateRussianProse(3'500'000, 7);
  writeContainer(library.path(), 0x1209,
                 {{"long", "A long book", "", "", "", std::string(prose.begin(), prose.end())}});
  TerminalSession session("set -m\n" + quoted(VEXO_CLI_PATH) + " read --image " +
                          quoted(VEXO_DEVICE_IMAGE) + " --library " + quoted(library.path()) +
                          "\n" + kPrintModes);
  ASSERT_TRUE(session.waitFor(kEnterScreen)) << session.output();
  // While the reader runs, keys reach it one by one, unechoed.
  EXPECT_EQ(session.modes().c_lflag & (ICANON | ECHO), 0u);
  session.type("\r");
  session.type(kEndKey);
  ASSERT_TRUE(session.waitFor("Working...")) << session.output();
  session.type(std::string(1, kCtrlC));
  ASSERT_TRUE(
      session.waitFor("Working... the reader ends after this key; Ctrl-C again ends it now"))
      << session.output();
  EXPECT_TRUE(session.waitFor("status=130 modes:icanon echo \r\n")) << session.output();
  EXPECT_EQ(session.finish(), 0);
  EXPECT_NE(session.modes().c_lflag & ICANON, 0u);
}

TEST(InterruptedAddTest, CtrlCDuringABatchSaysThatNoBookWasAddedAndLeavesTheLibraryAsItWas) {
  const TempFolder books;
  const TempFolder library;
  for (int k = 1; k <= 40; ++k) {
    writeBytes(books / ("book " + std::to_string(k) + ".txt"),
               generateRussianProse(600'000, static_cast<std::uint64_t>(k)));
  }
  // The trap keeps the shell on after its command dies of the signal; the command gets it as ever.
  TerminalSession session("trap : INT\n" + quoted(VEXO_CLI_PATH) + " add " +
                          quoted(library.path()) + " " + quoted(books.path()) + "\n" + kPrintModes);
  ASSERT_TRUE(session.waitFor("[2/40]")) << session.output();
  session.type(std::string(1, kCtrlC));
  ASSERT_TRUE(session.waitFor("status=130")) << session.output();
  EXPECT_NE(session.output().find(
                "\r\x1b[Kvexobook add: interrupted: no book added, the library is as it was\r\n"),
            std::string::npos)
      << session.output();
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(library.path()));
}

}  // namespace
}  // namespace vexo::test
