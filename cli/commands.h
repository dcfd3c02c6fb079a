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

}  // namespace vexo::cli
