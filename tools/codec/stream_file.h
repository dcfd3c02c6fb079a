// A raw LZHUF stream in a file of its own: the 4-byte little-endian length, then the coded bits,
// as a book's text is stored in a container.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::tools {

// Compresses the bytes of `input`, unchanged, into `output`, a CommandOutput's target ("-" for
// standard output): a regular file gets the whole stream or stays as it was. Throws
// std::runtime_error naming the file that cannot be read or written.
void writeStreamFile(const std::filesystem::path& input, const std::filesystem::path& output);

// The most text that `codedBytes` bytes of coded bits can give: every kMaxMatch bytes of text
// take at least 10 bits, a symbol of 1 bit and a position of 9.
std::uint64_t mostTextOf(std::uint64_t codedBytes);

// Why `file`, a regular file, cannot be a stream: too short for the length, or stating more text
// than its bits can hold (a text file's first four letters read as a length); nullopt when it
// may be one. Throws std::runtime_error when the file cannot be read.
std::optional<std::string> notAStream(const std::filesystem::path& file);

}  // namespace vexo::tools
