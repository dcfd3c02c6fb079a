// A raw LZHUF stream in a file of its own: the 4-byte little-endian length, then the coded bits,
// as a book's text is stored in a container.
#pragma once

#include <filesystem>

namespace vexo::tools {

// Compresses the bytes of `input`, unchanged, into `output`, a CommandOutput's target ("-" for
// standard output): a regular file gets the whole stream or stays as it was. Throws
// std::runtime_error naming the file that cannot be read or written.
void writeStreamFile(const std::filesystem::path& input, const std::filesystem::path& output);

}  // namespace vexo::tools
