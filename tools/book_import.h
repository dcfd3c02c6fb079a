// From a book file as people have it (plain text, FB2, FB2 in a zip archive, EPUB, HTML) to the
// device text in a file, and from there to an LZHUF stream. Each format is a row of a table of
// formats (book_import.cpp): how a file is told to be one, and its reader, which every format
// has in the same shape (tools/readers/book_reader.h). Both steps stream, so memory stays
// bounded whatever the book's size; the stream needs the text's length first, which is why the
// device text goes through a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_text/book_metadata.h"
#include "tools/device_text/device_text.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

namespace vexo::tools {

// The formats of the import step's table, each read by its folder of tools/readers/.
enum class BookFormat { PlainText, Fb2, ZippedFb2, Epub, Html, Pdf };

// By the first bytes when they say for certain (an EPUB book's archive, whatever its name); else
// by the name (.fb2, .zip, .epub, .html, .htm or .xhtml); else by the first bytes (another zip
// archive, XML whose root is FictionBook, HTML); anything else is plain text. Throws ImportError
// naming the file when it cannot be read or is no regular file.
BookFormat bookFormatOf(const std::filesystem::path& path);

// The endings of the names of the books the tool reads, lowercase, in the order a name loses
// them (tools/device_text/book_metadata.h): .zip, .fb2, .txt, .text, .epub, .html, .htm, .xhtml.
const std::vector<std::string_view>& bookFileEndings();

struct ImportedBook {
  BookFormat format;
  std::uint64_t textSize = 0;  // bytes of device text written
  std::vector<UnmappedCharacter> unmapped;
  std::uint64_t notes = 0;  // notes kept at the end of the text
  std::string how;          // how the file was read, for add's line: "KOI8-R text"
  // What the information lines show of it: what it says of itself, or what its file's name
  // says when it names itself not.
  BookCaption caption;
  // Where its chapters begin, as its reader gave them (tools/readers/book_reader.h).
  std::vector<std::uint64_t> chapterStarts;
};

// Writes the book's device text to `textFile`. Throws ImportError for bad input and
// std::runtime_error when the text file cannot be written.
ImportedBook importBook(const std::filesystem::path& book, const ReaderOptions& options,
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
