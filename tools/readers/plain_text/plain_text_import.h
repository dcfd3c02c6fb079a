// Plain text files as device text: the encoding detected or given, line ends made CR, hard
// wrapping undone when asked or detected, spaces tidied and characters spelled for the font.
// The file is read in pieces, up to three times (encoding, line layout, conversion), so its
// size does not matter.
#pragma once

#include <filesystem>
#include <optional>

#include "tools/device_text/device_text.h"
#include "tools/encodings/encoding_detection.h"
#include "tools/files/byte_source.h"
#include "tools/readers/plain_text/text_reflow.h"

namespace vexo::tools {

struct PlainTextOptions {
  std::optional<TextEncoding> encoding;  // detected when absent
  ReflowMode reflow = ReflowMode::Auto;
  // How paragraph starts are shown, in a book of any format.
  ParagraphStyle paragraphs = ParagraphStyle::Indent;
};

struct PlainTextImport {
  TextEncoding encoding;
  // Set when the detected code page was a guess: the one that came next.
  std::optional<TextEncoding> guessedOver;
  LineLayout layout;
  bool reflowed;
};

// Writes the whole text and finishes the writer. Throws ImportError when the file cannot be
// read or holds no text (NUL bytes outside UTF-16).
PlainTextImport importPlainText(const std::filesystem::path& path, const PlainTextOptions& options,
                                DeviceTextWriter& writer, const ProgressCallback& progress);

// The same for text held in memory, which is small.
PlainTextImport importPlainText(std::span<const std::uint8_t> bytes,
                                const PlainTextOptions& options, DeviceTextWriter& writer);

}  // namespace vexo::tools
