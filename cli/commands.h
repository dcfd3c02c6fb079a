// The subcommands of vexobook. Each takes the arguments after its name and returns the exit
// status: 0 success, 1 bad input, 2 wrong usage.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vexo::cli {

using Arguments = std::span<const std::string>;

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(Arguments arguments);
};

std::span<const Command> commands();
// A word that is no command, or an option given with no command that read does not take: a usage
// error of vexobook's, naming the commands.
int unknownCommandOrOption(const std::string& word);

// The entry points, one per subcommand (cli/cmd_NAME.cpp).
int runRead(Arguments arguments);
// read as vexobook runs it without a command: an option it does not know is vexobook's error.
int runReadByDefault(Arguments arguments);
int runFont(Arguments arguments);
int runAdd(Arguments arguments);
int runRemove(Arguments arguments);
int runList(Arguments arguments);
int runVerify(Arguments arguments);
int runPreview(Arguments arguments);
int runExtract(Arguments arguments);
int runCompress(Arguments arguments);
int runDecompress(Arguments arguments);
int runServe(Arguments arguments);

}  // namespace vexo::cli
