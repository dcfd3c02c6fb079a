#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/codec_commands.h"
#include "cli/options.h"
#include "sim/device.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/text_source.h"
#include "tools/scratch_folder.h"

namespace vexo::cli {
namespace {

// Any numbered file will do: the device serves it from the given path.
constexpr std::int32_t kStreamFileId = 0x1209;

int fail(const std::string& message) {
  std::fprintf(stderr, "vexobook decompress: %s\n", message.c_str());
  return 1;
}

}  // namespace

int runDecompress(Arguments arguments) {
  OptionParser parser(
      "vexobook decompress IN OUT",
      "Decodes the raw LZHUF stream in IN and writes its text to OUT. The reader's\n"
      "own decoder does the work, reading IN through the simulated device exactly as\n"
      "the reader reads a book. A stream that ends before its length is reported,\n"
      "after the text decoded up to that point has been written.");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() != 2) return parser.usageError("expected IN and OUT");
  const std::filesystem::path input = (*paths)[0];
  const std::filesystem::path output = (*paths)[1];

  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) {
    return fail("cannot read " + input.string() + ": " +
                (error ? error.message() : std::string("not a regular file")));
  }
  if (!std::ifstream(input, std::ios::binary)) return fail("cannot read " + input.string());
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot write " + output.string());

  try {
    // The device needs a library folder: an empty one of its own touches nothing of the user's.
    tools::ScratchFolder library;
    sim::Device device(library.path());
    device.mapFile(kStreamFileId, input);
    openStream(kStreamFileId, 0);
    rewindText();
    std::vector<char> text;
    std::uint64_t written = 0;
    while (!decodeAtEnd()) {
      const std::uint8_t byte = decodeNextByte();
      if (decodeInputExhausted()) break;
      text.push_back(static_cast<char>(byte));
      if (text.size() == (std::size_t{1} << 16)) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        written += text.size();
        text.clear();
      }
    }
    closeStream();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    written += text.size();
    out.close();
    if (!out) return fail("cannot write " + output.string());
    if (decodeInputExhausted()) {
      return fail(input.string() + " ends before the end of its text; wrote the " +
                  std::to_string(written) + " bytes decoded up to there");
    }
  } catch (const std::exception& problem) {
    return fail(problem.what());
  }
  return 0;
}

}  // namespace vexo::cli
