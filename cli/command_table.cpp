#include <vector>

#include "cli/codec_commands.h"
#include "cli/commands.h"

namespace vexo::cli {

int runRead(Arguments arguments);
int runFont(Arguments arguments);

std::span<const Command> commands() {
  static const std::vector<Command> table = {
      {"compress", "compress a text into a raw LZHUF stream", runCompress},
      {"decompress", "decode a raw LZHUF stream with the reader's decoder", runDecompress},
      {"read", "run the reader in the simulated handheld (terminal or scripted)", runRead},
      {"font", "write a specimen of the built-in font as a PNG", runFont},
  };
  return table;
}

}  // namespace vexo::cli
