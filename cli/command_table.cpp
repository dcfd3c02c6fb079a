#include <vector>

#include "cli/commands.h"

namespace vexo::cli {

std::span<const Command> commands() {
  static const std::vector<Command> table = {
  };
  return table;
}

}  // namespace vexo::cli
