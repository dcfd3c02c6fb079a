// From a book file as people have it (plain text, FB2, FB2 in a zip archive, EPUB, HTML) to the
// device text in a file, and from there to an LZHUF stream. Both steps stream, so memory stays
// bounded whatever the book's size; the stream needs the text's length first, which is why the
// device text goes through a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/device_text/book_metadata.h"
#include "tools/device_text/device_text.h"
#include "tools/files/byte_source.h"
#include "tools/readers/plain_text/plain_text_import.h"

namespace vexo::tools {

enum class BookFormat { PlainText, Fb2, ZippedFb2, Epub, Html };

// An EPUB book's archive by its first bytes, whatever its name; else by the name (.fb2, .fb2.zip
// or .zip, .epub, .html, .htm or .xhtml), else by the first bytes (another zip archive, XML whose
// root is FictionBook, HTML); anything else is plain text. Throws ImportError naming the file
// when it cannot be read or is no regular file.
BookFormat bookFormatOf(const std::filesystem::path& path);

struct ImportedBook {
  BookFormat format;
  std::uint64_t textSize = 0;  // bytes of device text written
  std::vector<UnmappedCharacter> unmapped;
  std::uint64_t notes = 0;  // notes kept at the end of the text
  std::string how;          // how the file was read, for progress messages: "KOI8-R text, reflowed"
  // What the information lines show of it: what it says of itself, or what its file's name
  // says when it names itself not.
  BookCaption caption;
  // Where its chapters begin, as offsets into the device text, ascending: an FB2 book's sections
  // (marked in the DeviceTextWriter by the importer), a plain text's heading lines
  // (tools/readers/plain_text/chapter_headings.h). A long book is cut into parts at these first.
  std::vector<std::uint64_t> chapterStarts;
};

// Writes the book's device text to `textFile`. Throws ImportError for bad input and
// std::runtime_error when the text file cannot be written.
ImportedBook importBook(const std::filesystem::path& book, const PlainTextOptions& textOptions,
                        const std::filesystem::path& textFile, const ProgressCallback& progress);

struct StoredStream {
  std::uint64_t offset;  // where the stream begins in the streams file
  std::uint32_t size;
};

// Compresses the device text in `textFile` and appends its stream to `streamsFile`. Throws
// std::runtime_error when a file cannot be read or written.
StoredStream appendCompressedStream(const std::filesystem::path& textFile,
                                    const std::filesystem::path& streamsFile,
                                    const ProgressCallback& progress);

}  // namespace vexo::tools
