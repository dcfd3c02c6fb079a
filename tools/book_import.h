// From a book file as people have it (text, FB2, EPUB, HTML, RTF, office documents, Mobipocket
// books, any of them in a zip archive or compressed with gzip, bzip2 or xz) to the device text in
// a file, and from there to an LZHUF stream. Each format is a row of a table of formats
// (book_import.cpp): how a file is told to be one, and its reader, which every format has in the
// same shape (tools/readers/book_reader.h). A packing is a row too, whose book is unpacked to a
// scratch file beside the text file and read by its own row, chosen by its own name and bytes.
// Both steps stream, so memory stays
// bounded whatever the book's size; the stream needs the text's length first, which is why the
// device text goes through a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_text/book_metadata.h"
#include "tools/device_text/device_text.h"
#include "tools/device_text/line_setter.h"
#include "tools/files/byte_source.h"
#include "tools/readers/book_reader.h"

namespace vexo::tools {

// The formats of the import step's table, each read by its folder of tools/readers/, and the
// packings whose one book is unpacked to be read (tools/files/packed_book.h).
enum class BookFormat {
  PlainText,
  Fb2,
  ZipArchive,
  Compressed,
  Epub,
  Html,
  Rtf,
  Docx,
  Odt,
  Mobi,
  Pdf
};

// By the first bytes when they say for certain (an EPUB book's or a DOCX or ODT document's
// archive, gzip, bzip2 or xz data, RTF, a Mobipocket book's Palm database, whatever its name);
// else by the name (.fb2, .zip, .epub, .html, .htm, .xhtml, .rtf, .docx, .odt, .mobi, .azw, .azw3,
// .prc, .pdb or .pdf); else by the first bytes (another zip archive, XML whose root is FictionBook,
// HTML); anything else is plain text. Throws ImportError naming the file when it cannot be read
// or is no regular file.
BookFormat bookFormatOf(const std::filesystem::path& path);

// The endings of the names of the books the tool reads, lowercase, in the order a name loses
// them (tools/device_text/book_metadata.h): .zip, .gz, .bz2, .xz, .fb2, .txt, .text, .epub,
// .html, .htm, .xhtml, .rtf, .docx, .odt, .mobi, .azw, .azw3, .azw4, .prc, .pdb, .pdf.
const std::vector<std::string_view>& bookFileEndings();

struct ImportedBook {
  BookFormat format;           // of the book itself, when it was packed
  std::uint64_t textSize = 0;  // bytes of device text written
  std::vector<UnmappedCharacter> unmapped;
  std::vector<UnmappedCharacter> respelled;  // DeviceTextWriter::respelled()
  std::uint64_t notes = 0;                   // notes kept at the end of the text
  // How the file was read, for add's line: "KOI8-R text", "KOI8-R text in a gzip file".
  std::string how;
  // What the information lines show of it: what it says of itself, or what its file's name
  // says when it names itself not.
  BookCaption caption;
  // Where its chapters begin, as its reader gave them (tools/readers/book_reader.h), in the
  // text as stored.
  std::vector<std::uint64_t> chapterStarts;
  // What setting its lines came to; none when the reader breaks them.
  std::optional<SettingFigures> setting;
  // Bytes of its text without the setter's marks: as `--layout device` stores it.
  std::uint64_t unmarkedSize = 0;
};

// Writes the book's device text to `textFile`, its lines set as `lines` says (by default left to
// the reader), hyphenated by `hyphenator` when they are to be and it is given, else by one of its
// own. Throws ImportError for bad input, a book with no text to show among it, saying what the
// file is and what to do, and std::runtime_error when the text file cannot be written or the
// patterns read.
ImportedBook importBook(const std::filesystem::path& book, const ReaderOptions& options,
                        const std::filesystem::path& textFile, const ProgressCallback& progress,
                        const LineSettings& lines = {.layout = TextLayout::Device},
                        const Hyphenator* hyphenator = nullptr);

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
