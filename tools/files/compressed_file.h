// A file compressed whole with gzip, bzip2 or xz, as books are passed around (book.fb2.gz),
// unpacked by the three formats' own libraries (zlib, libbz2, liblzma), which the tool loads
// anyway for libzip and libmagic. Each stream's check (CRC-32, or xz's) is tested at its end, and
// streams one after another unpack to their texts joined. Unpacking keeps the limits of
// input_limits.h, counted on the bytes it yields, since no such file declares its size.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "tools/files/byte_source.h"

namespace vexo::tools {

// What a file beginning with these bytes is compressed with, as add's line says it ("gzip",
// "bzip2", "xz"); nullopt: none of them.
std::optional<std::string_view> compressionOf(std::string_view start);

// Writes what the file unpacks to into `destination`; returns what it was, for add's line: "a gzip
// file", "a bzip2 file", "an xz file". Throws ImportError naming the file when
// it is damaged or cut short, is compressed otherwise, or unpacks past kMaxUnpackedSize or more
// tightly than text packs; std::runtime_error when the destination cannot be written.
std::string_view unpackCompressedFile(const std::filesystem::path& file,
                                      const std::filesystem::path& destination,
                                      const ProgressCallback& progress);

}  // namespace vexo::tools
