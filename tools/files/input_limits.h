// Limits that keep the book tool's memory and time bounded whatever a file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexo::tools {

// The largest file a zip archive may unpack to, whatever it declares.
inline constexpr std::uint64_t kMaxUnpackedSize = std::uint64_t{256} << 20;
// Deflate packs ordinary text ten to one at best; two hundred to one is a zip bomb.
inline constexpr std::uint64_t kMaxPackingRatio = 200;
// Files smaller than this may pack as tightly as they like.
inline constexpr std::uint64_t kRatioCheckedFrom = std::uint64_t{1} << 20;
// Elements nested deeper than this in a book's markup (FB2, XHTML, HTML); real books nest a few
// dozen at most.
inline constexpr int kMaxElementDepth = 128;
// Groups nested deeper than this in an RTF document; word processors nest a few dozen at most.
inline constexpr std::size_t kMaxRtfGroupDepth = 256;
// Note references remembered to give their notes a marker; further ones give none.
inline constexpr std::size_t kMaxNoteReferences = std::size_t{1} << 16;
// The small files of an EPUB book (its container, package and encryption files) are read whole.
inline constexpr std::uint64_t kMaxEpubPackageFileSize = std::uint64_t{16} << 20;
// Attributes of one element in a book's markup; real books give a few at most. libxml2's check of
// each against the others takes time that grows with their square.
inline constexpr std::size_t kMaxElementAttributes = 1024;
// Styles, list definitions and notes an office document's reader remembers; real documents have
// a few hundred.
inline constexpr std::size_t kMaxOfficeStyles = std::size_t{1} << 16;
// libmobi reads a Mobipocket book whole, and unpacks its text whole: the longest novels hold a
// few MiB of text, and books full of pictures a few dozen MiB.
inline constexpr std::uint64_t kMaxMobiFileSize = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxMobiTextSize = std::uint64_t{64} << 20;
// The device text of one book: its stream announces the length in 32 bits.
inline constexpr std::uint64_t kMaxDeviceTextSize = 0xFFFFFFFFu;

// A limit as the messages that name it write it: "256 MiB".
inline std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace vexo::tools
