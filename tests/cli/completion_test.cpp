// The bash completion, run by bash as it runs it on Tab: the words typed so far in, the
// candidates out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/temp_folder.h"

namespace vexo::test {
namespace {

// The candidates for the last of `words` (after the program), as the completion in `script`
// finds them for `program` in `folder`, sorted.
std::vector<std::string> completions(const std::filesystem::path& script,
                                     const std::filesystem::path& program,
                                     const std::vector<std::string>& words,
                                     const std::filesystem::path& folder) {
  // The script and its output live apart from `folder`, because the completion lists that folder's
  // files and would offer these among them.
  const TempFolder scratch;
  // The program is word 0, as in bash's own COMP_WORDS. Quoting keeps an empty word as an element
  // of the array and a name with spaces as a single one.
  std::string array = quoted(program);
  for (const std::string& word : words) array += " " + quoted(std::filesystem::path(word));
  // The cd makes relative names complete against `folder`. COMP_CWORD is the index of the last
  // word: for add, books, Ав the array has 4 elements with the program, so it is 3. _vexobook
  // leaves its candidates in COMPREPLY, which is printed one to a line.
  const std::string steps = "cd " + quoted(folder) + "\nsource " + quoted(script) +
                            "\nCOMP_WORDS=(" + array +
                            ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_vexobook\n"
                            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  writeBytes(scratch / "steps.sh", {steps.begin(), steps.end()});
  const std::string line = "bash " + quoted(scratch / "steps.sh") + " >" + quoted(scratch / "out") +
                           " 2>" + quoted(scratch / "errors");
  // Bash exits with the status of the last step, the printf, so a failed cd or source shows only
  // in the stderr checked next. These are EXPECTs because ASSERT needs a function that returns
  // void.
  EXPECT_EQ(std::system(line.c_str()), 0) << fileText(scratch / "errors");
  EXPECT_EQ(fileText(scratch / "errors"), "");
  std::vector<std::string> found;
  std::istringstream lines(fileText(scratch / "out"));
  for (std::string candidate; std::getline(lines, candidate);) {
    // With COMPREPLY empty, printf still prints one blank line; skipping it makes "no candidates"
    // an empty vector.
    if (!candidate.empty()) found.push_back(candidate);
  }
  // Sorting drops the order in which the completion offers candidates, but duplicates stay, so one
  // offered twice fails the comparison.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  return words;
}

TEST(Completion, OffersCommandsOptionsAndTheFilesEachTakes) {
  TempFolder folder;
  for (const char* name :
       {"page.png", "book.txt", "1209.vbd", "vexobook.bin", "Автор - Книга.txt"}) {
    // Each file holds a single byte, so the expected candidates can depend only on names: 1209.vbd
    // is offered as a library though it is no real container.
    writeBytes(folder / name, {'x'});
  }
  std::filesystem::create_directory(folder / "books");
  const std::vector<std::string> commands = {"add",  "compress", "decompress", "extract",
                                             "font", "help",     "list",       "preview",
                                             "read", "remove",   "serve",      "verify"};
  const std::vector<std::string> allFiles = {"1209.vbd", "book.txt",     "books",
                                             "page.png", "vexobook.bin", "Автор - Книга.txt"};
  // The last word is the one being completed, and an empty one stands for Tab after a space. Bash
  // splits at "=", so --reflow=o arrives as three words. An option's value does not count as an
  // operand: after `add books book.txt --id x` files are still offered, whereas compress offers
  // nothing once it has its two operands.
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> expected;
  } cases[] = {
      {{""}, commands},
      {{"ex"}, {"extract"}},
      {{"add", "books", "Ав"}, {"Автор - Книга.txt"}},
      {{"help", ""}, commands},
      {{"add", "--re"}, {"--reflow", "--replace"}},
      {{"add", "--reflow", ""}, {"auto", "off", "on"}},
      {{"add", "--reflow", "=", "o"}, {"off", "on"}},
      {{"add", "--paragraphs", ""}, {"blank", "indent", "none"}},
      {{"add", "--split", ""}, {"auto", "off"}},
      {{"add", "--encoding", "koi"}, {"koi8-r", "koi8-u"}},
      {{"add", "--encoding", ""},
       {"cp1125", "cp1251", "cp1252", "cp855", "cp866", "iso-8859-5", "koi8-r", "koi8-u", "latin-1",
        "mac-cyrillic", "utf-16", "utf-16be", "utf-8"}},
      {{"read", "--cells", ""}, {"braille", "half", "quadrant"}},
      {{"add", ""}, {"1209.vbd", "books"}},
      {{"add", "books", ""}, allFiles},
      {{"add", "books", "book.txt", "--id", "x", ""}, allFiles},
      {{"add", "--id", ""}, {}},
      {{"list", ""}, {"1209.vbd", "books"}},
      {{"list", "books", ""}, {}},
      {{"list", "--", ""}, {"1209.vbd", "books"}},
      {{"extract", "books", "--number", ""}, {}},
      {{"extract", "books", "-o", ""}, allFiles},
      {{"preview", "books", "--png", ""}, {"books", "page.png"}},
      {{"read", "--screenshot", ""}, {"books", "page.png"}},
      {{"read", "--image", ""}, {"books", "vexobook.bin"}},
      {{"read", "--library", ""}, {"books"}},
      {{"--lib"}, {"--library"}},
      {{"compress", ""}, allFiles},
      {{"compress", "book.txt", ""}, allFiles},
      {{"compress", "book.txt", "out", ""}, {}},
      {{"font", "-"}, {"--", "--help", "--png", "--version"}},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += " '" + word + "'";
    EXPECT_EQ(completions(VEXO_COMPLETION, VEXO_CLI_PATH, c.words, folder.path()),
              sorted(c.expected))
        << typed;
  }
}

// A lone "-" asks for every option of a command. The lists are compared whole, so an option added
// to or dropped from the completion fails until this table follows.
TEST(Completion, OffersEveryOptionOfEveryCommand) {
  TempFolder folder;
  const struct {
    const char* command;
    std::vector<std::string> options;
  } cases[] = {
      {"add",
       {"--id", "--line1", "--line2", "--line3", "--line4", "--encoding", "--reflow",
        "--paragraphs", "--layout", "--hyphenate", "--replace", "--container-size",
        "--stop-on-error", "--split", "--jobs", "-q"}},
      {"extract", {"--number", "--id", "-o", "--utf8", "--marks"}},
      {"read",
       {"--library", "--image", "--keys", "--screenshot", "--print-page", "--scale", "--cells",
        "--stats"}},
      {"preview", {"--number", "--page", "--png", "--scale", "-q"}},
      {"remove", {"--id", "--number", "-q"}},
      {"list", {"-q"}},
      {"verify", {"-q"}},
      {"serve", {"--library", "--port", "--listen", "--open"}},
      {"font", {"--png"}},
      {"compress", {}},
      {"decompress", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected = c.options;
    // These three are expected of each command, even compress and decompress, which have no
    // options of their own. They go at the end unsorted, since the comparison sorts the list.
    expected.insert(expected.end(), {"--", "--help", "--version"});
    EXPECT_EQ(completions(VEXO_COMPLETION, VEXO_CLI_PATH, {c.command, "-"}, folder.path()),
              sorted(expected))
        << c.command;
  }
}

}  // namespace
}  // namespace vexo::test
