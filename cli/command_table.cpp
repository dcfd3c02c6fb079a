/*
 * Holds the one table that ties each command's name and summary to the function that runs it, and
 * builds from the same table the answer to an unknown word, so a command added there is named in
 * the error too.
 */
#include <vector>

#include "cli/commands.h"
#include "common/command_report.h"

namespace vexo::cli {

std::span<const Command> commands() {
  // Built on the first call and kept until the program ends, so the span returned stays valid for
  // its callers.
  static const std::vector<Command> table = {
      {"compress", "compress a text into a raw LZHUF stream", runCompress},
      {"decompress", "decode a raw LZHUF stream with the reader's decoder", runDecompress},
      {"read", "run the reader in the simulated handheld (terminal or scripted)", runRead},
      {"font", "write a specimen of the built-in font as a PNG", runFont},
      {"add", "add books (text, FB2, EPUB, HTML, RTF) to a library folder or container", runAdd},
      {"remove", "remove a book from a library folder or container", runRemove},
      {"list", "list the books of a library folder or container, with their pages", runList},
      {"verify", "decode every book and report the damaged ones", runVerify},
      {"preview", "write a page of a book as the handheld shows it, as PNG", runPreview},
      {"extract", "write the text of one book", runExtract},
      {"serve", "serve the library and the handheld to a web browser", runServe},
  };
  return table;
}

int unknownCommandOrOption(const std::string& word) {
  std::string names;
  // Each name is followed by a comma, so that "help", which has no row in the table, can close the
  // list.
  for (const Command& command : commands()) names += std::string(command.name) + ", ";
  return common::CommandReport("vexobook")
      .usageError("unknown command or option '" + word + "'; the commands are " + names +
                  "help (without one, vexobook runs read)");
}

}  // namespace vexo::cli
