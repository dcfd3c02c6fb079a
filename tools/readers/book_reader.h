// What every book format's reader takes and gives, so that a format is a folder of readers/ and
// a row of the import step's table of formats (tools/book_import.cpp): the book file and the
// options in, its device text out to a writer, and one reading of it back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_text/book_description.h"
#include "tools/device_text/device_text.h"
#include "tools/encodings/text_encoding.h"
#include "tools/files/byte_source.h"
#include "tools/readers/plain_text/text_reflow.h"

namespace vexo::tools {

struct ReaderOptions {
  std::optional<TextEncoding> encoding;                // forced; else as declared or detected
  ReflowMode reflow = ReflowMode::Auto;                // a plain text's hard-wrapped lines joined
  ParagraphStyle paragraphs = ParagraphStyle::Indent;  // how paragraph starts are shown
};

// A book file as its reader is given it.
struct BookFile {
  std::filesystem::path path;
  // What its name says, "Author - Title.txt" (tools/device_text/book_metadata.h), for what the
  // book does not say of itself.
  BookDescription named;
};

struct BookReading {
  BookDescription description;  // what the book says of itself
  std::uint64_t notes = 0;      // notes kept at the end of the text
  // Where its chapters begin, as offsets into the device text, ascending: where the reader
  // marked them in the writer. A long book is cut into parts at these first.
  std::vector<std::uint64_t> chapterStarts;
  std::string how;  // how it was read, for add's line: "KOI8-R text", "FB2 in a zip archive"
};

// Writes the book's device text and finishes the writer. Throws ImportError naming the file
// when it cannot be read as the format.
using BookReader = BookReading (*)(const BookFile& book, const ReaderOptions& options,
                                   DeviceTextWriter& writer, const ProgressCallback& progress);

// What a file's first bytes (its first KiB) say of its format: nothing, that it likely is one
// (when its name says nothing), or that it is one whatever its name.
enum class Recognition { No, Likely, Certain };
using FormatRecogniser = Recognition (*)(std::string_view start);

}  // namespace vexo::tools
