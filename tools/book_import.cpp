#include "tools/book_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/ascii_case.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/device_text/book_metadata.h"
#include "tools/device_text/character_blocks.h"
#include "tools/files/file_kind.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/readers/epub/epub_import.h"
#include "tools/readers/fb2/fb2_import.h"
#include "tools/readers/html/html_import.h"
#include "tools/readers/pdf/pdf_import.h"
#include "tools/readers/plain_text/plain_text_import.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kSniffSize = 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A file written in order, every write checked, so that a full disk is an error, not a short book.
class OutputFile {
 public:
  OutputFile(const std::filesystem::path& path, const char* mode)
      : path_(path), file_(std::fopen(path.c_str(), mode)) {
    if (!file_) fail();
  }
  void write(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
      fail();
  }
  std::uint64_t position() {
    const long position = std::ftell(file_.get());
    if (position < 0) fail();
    return static_cast<std::uint64_t>(position);
  }
  void close() {
    std::FILE* file = file_.release();
    if (std::fflush(file) != 0) {
      const int cause = errno;
      std::fclose(file);
      errno = cause;
      fail();
    }
    if (std::fclose(file) != 0) fail();
  }

 private:
  [[noreturn]] void fail() const {
    throw std::runtime_error("cannot write the temporary file " + path_.string() + ": " +
                             std::strerror(errno));
  }
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

bool endsWith(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A format of books: how a file is told to be one, and its reader.
struct FormatRow {
  BookFormat format;
  std::vector<std::string_view> endings;  // of the names its books go by
  bool byName = true;                     // a name with one of them is read as this format
  FormatRecogniser recognise = nullptr;   // what a file's first bytes say of it; none: nothing
  bool zipArchive = false;                // its books are zip archives, not text
  std::string_view mimeType = {};         // its books are of this kind, not text
  std::string_view what;                  // for a file that holds something else: "is not ..."
  BookReader read;
};

// A name loses its endings in this order, a zipped FB2 book's ".zip" before the ".fb2" within
// it; the first bytes are asked in this order too. Plain text is what no row recognises: the
// names of texts say nothing of what a file holds.
const std::vector<FormatRow>& formats() {
  static const std::vector<FormatRow> rows = {
      {.format = BookFormat::ZippedFb2,
       .endings = {".zip"},
       .recognise = recogniseZippedFb2,
       .zipArchive = true,
       .what = "a zip archive",
       .read = readZippedFb2},
      {.format = BookFormat::Fb2,
       .endings = {".fb2"},
       .recognise = recogniseFb2,
       .what = "an FB2 book",
       .read = readFb2},
      {.format = BookFormat::PlainText,
       .endings = {".txt", ".text"},
       .byName = false,
       .what = "a text",
       .read = readPlainText},
      {.format = BookFormat::Epub,
       .endings = {".epub"},
       .recognise = recogniseEpub,
       .zipArchive = true,
       .what = "an EPUB book",
       .read = readEpub},
      {.format = BookFormat::Html,
       .endings = {".html", ".htm", ".xhtml"},
       .recognise = recogniseHtml,
       .what = "an HTML document",
       .read = readHtml},
      {.format = BookFormat::Pdf,
       .endings = {".pdf"},
       .recognise = recognisePdf,
       .mimeType = "application/pdf",
       .what = "a PDF document",
       .read = readPdf},
  };
  return rows;
}

const FormatRow& rowOf(BookFormat format) {
  for (const FormatRow& row : formats()) {
    if (row.format == format) return row;
  }
  throw std::logic_error("a book format without a row");
}

std::string fileStart(const std::filesystem::path& path) {
  FileSource source(path);
  std::string start(kSniffSize, '\0');
  std::size_t held = 0;
  while (held < start.size()) {
    const std::size_t got =
        source.read({reinterpret_cast<std::uint8_t*>(start.data()) + held, start.size() - held});
    if (got == 0) break;
    held += got;
  }
  start.resize(held);
  return start;
}

// The device text goes to the file and may not outgrow the stream's 32-bit length.
ByteSink textFileSink(OutputFile& out, std::uint64_t& written, const std::string& bookName) {
  return [&out, &written, bookName](std::span<const std::uint8_t> bytes) {
    written += bytes.size();
    if (written > kMaxDeviceTextSize) {
      throw ImportError(
          bookName +
          " makes more than 4 GiB of text, more than a book's stream can hold; split it");
    }
    out.write(bytes);
  };
}

bool isCompressedData(const std::string& mimeType) {
  for (const char* type : {"application/gzip", "application/x-bzip2", "application/x-xz",
                           "application/zstd", "application/x-lzma", "application/x-compress"}) {
    if (mimeType == type) return true;
  }
  return false;
}

// Refuses a book whose content is plainly something else than its name or first bytes promise,
// saying what it is, before a parser reports what it made of it ("Document is empty").
void checkContentOf(const std::filesystem::path& path, const FormatRow& format) {
  const std::optional<FileKind> kind = fileKindOf(path);
  if (!kind) return;
  const bool zip = kind->mimeType == "application/zip" || kind->mimeType == "application/epub+zip";
  if (!format.mimeType.empty() ? kind->mimeType == format.mimeType
                               : (format.zipArchive ? zip : kind->text))
    return;
  std::string hint =
      "add takes plain text, FB2 books (.fb2), FB2 books in zip archives (.fb2.zip), EPUB books "
      "(.epub), HTML (.html, .htm, .xhtml) and PDF with a text layer (.pdf)";
  if (zip) {
    hint = "if it holds an FB2 book, name it .fb2.zip; an EPUB book, .epub";
  } else if (kind->text) {
    hint = "name it .fb2 if it is an FB2 book, .html if it is HTML, .txt if it is a text";
  } else if (isCompressedData(kind->mimeType)) {
    hint = "unpack it first (add reads FB2 books in zip archives and EPUB books only)";
  }
  throw ImportError(path.string() + " is not " + std::string(format.what) + ": it holds " +
                    kind->description + "; " + hint);
}

}  // namespace

BookFormat bookFormatOf(const std::filesystem::path& path) {
  const std::string name = common::asciiLowered(path.filename().string());
  const std::string start = fileStart(path);
  for (const FormatRow& row : formats()) {
    if (row.recognise && row.recognise(start) == Recognition::Certain) return row.format;
  }
  for (const FormatRow& row : formats()) {
    if (!row.byName) continue;
    for (const std::string_view ending : row.endings) {
      if (endsWith(name, ending)) return row.format;
    }
  }
  for (const FormatRow& row : formats()) {
    if (row.recognise && row.recognise(start) == Recognition::Likely) return row.format;
  }
  return BookFormat::PlainText;
}

const std::vector<std::string_view>& bookFileEndings() {
  static const std::vector<std::string_view> endings = [] {
    std::vector<std::string_view> all;
    for (const FormatRow& row : formats())
      all.insert(all.end(), row.endings.begin(), row.endings.end());
    return all;
  }();
  return endings;
}

ImportedBook importBook(const std::filesystem::path& path, const ReaderOptions& options,
                        const std::filesystem::path& textFile, const ProgressCallback& progress) {
  ImportedBook book;
  book.format = bookFormatOf(path);
  const FormatRow& format = rowOf(book.format);
  checkContentOf(path, format);
  OutputFile out(textFile, "wb");
  DeviceTextWriter writer(textFileSink(out, book.textSize, path.string()), options.paragraphs);
  const BookFile file{path,
                      descriptionOf(bookNamedBy(path.filename().string(), bookFileEndings()))};
  const BookReading reading = format.read(file, options, writer, progress);
  out.close();
  book.notes = reading.notes;
  book.how = reading.how;
  book.chapterStarts = reading.chapterStarts;
  book.unmapped = writer.unmapped().characters();
  if (!writer.wroteLetter() && !book.unmapped.empty()) {
    throw ImportError(path.string() + " holds no letter the reader's font can show, only " +
                      describeBlocks(book.unmapped));
  }
  book.caption = captionOf(reading.description);
  // A book that does not name itself is named by its file, as a text file is.
  if (book.caption.title.empty()) {
    const BookCaption named = captionOf(file.named);
    book.caption.title = named.title;
    if (book.caption.author.empty()) book.caption.author = named.author;
  }
  return book;
}

StoredStream appendCompressedStream(const std::filesystem::path& textFile,
                                    const std::filesystem::path& streamsFile,
                                    const ProgressCallback& progress) {
  OutputFile out(streamsFile, "ab");
  const std::uint64_t offset = out.position();
  std::uint64_t streamSize = 0;
  compressFile(
      textFile,
      [&out, &streamSize](std::span<const std::uint8_t> bytes) {
        out.write(bytes);
        streamSize += bytes.size();
      },
      progress);
  out.close();
  if (streamSize > kMaxDeviceTextSize)
    throw std::runtime_error("the compressed stream is larger than 4 GiB");
  return {offset, static_cast<std::uint32_t>(streamSize)};
}

}  // namespace vexo::tools
