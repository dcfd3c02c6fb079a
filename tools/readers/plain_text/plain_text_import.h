// Plain text files as device text: the encoding detected or given, line ends made CR, hard
// wrapping undone when asked or detected, spaces tidied and characters spelled for the font.
// The file is read in pieces, up to three times (encoding, line layout, conversion), so its
// size does not matter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tools/device_text/device_text.h"
#include "tools/encodings/encoding_detection.h"
#include "tools/readers/book_reader.h"
#include "tools/readers/plain_text/text_reflow.h"

namespace vexo::tools {

struct PlainTextImport {
  TextEncoding encoding;
  // Set when the detected code page was a guess: the one that came next.
  std::optional<TextEncoding> guessedOver;
  LineLayout layout;
  bool reflowed;
};

// The reader of a text file (tools/readers/book_reader.h): the book is named by its file, and
// its chapter headings are the chapters it marks. Throws ImportError when the file cannot be
// read or holds no text (NUL bytes outside UTF-16).
BookReading readPlainText(const BookFile& book, const ReaderOptions& options,
                          DeviceTextWriter& writer, const ProgressCallback& progress);

// Text held in memory, which is small: writes it whole and finishes the writer.
PlainTextImport importPlainText(std::span<const std::uint8_t> bytes, const ReaderOptions& options,
                                DeviceTextWriter& writer);

}  // namespace vexo::tools
