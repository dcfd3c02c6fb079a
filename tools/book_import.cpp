#include "tools/book_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/ascii_case.h"
#include "common/cp1251.h"
#include "common/utf8.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/device_text/book_metadata.h"
#include "tools/device_text/character_blocks.h"
#include "tools/files/file_kind.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/readers/epub/epub_import.h"
#include "tools/readers/fb2/fb2_import.h"
#include "tools/readers/fb2/zip_book_source.h"
#include "tools/readers/html/html_import.h"
#include "tools/readers/markup/markup_encoding.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kSniffSize = 1024;
constexpr std::string_view kEpubMimetypeEntry = "mimetypeapplication/epub+zip";
constexpr std::size_t kEpubMimetypeEntryAt = 30;  // after the entry's local header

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

// Device text of a name that may be UTF-8 or, from an old system, code page 1251.
std::string deviceTextOfName(const std::string& name) {
  std::optional<std::u32string> characters = common::decodeUtf8(name);
  if (!characters) {
    characters.emplace();
    for (const char c : name) *characters += common::unicodeOfCp1251(static_cast<std::uint8_t>(c));
  }
  return deviceLineOf(*characters).bytes;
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
void checkContentOf(const std::filesystem::path& path, BookFormat format) {
  const std::optional<FileKind> kind = fileKindOf(path);
  if (!kind) return;
  const bool zip = kind->mimeType == "application/zip" || kind->mimeType == "application/epub+zip";
  const bool archived = format == BookFormat::ZippedFb2 || format == BookFormat::Epub;
  if (archived ? zip : kind->text) return;
  const char* expected = format == BookFormat::ZippedFb2 ? "a zip archive"
                         : format == BookFormat::Epub    ? "an EPUB book"
                         : format == BookFormat::Fb2     ? "an FB2 book"
                         : format == BookFormat::Html    ? "an HTML document"
                                                         : "a text";
  std::string hint =
      "add takes plain text, FB2 books (.fb2), FB2 books in zip archives (.fb2.zip), EPUB books "
      "(.epub) and HTML (.html, .htm, .xhtml)";
  if (zip) {
    hint = "if it holds an FB2 book, name it .fb2.zip; an EPUB book, .epub";
  } else if (kind->text) {
    hint = "name it .fb2 if it is an FB2 book, .html if it is HTML, .txt if it is a text";
  } else if (isCompressedData(kind->mimeType)) {
    hint = "unpack it first (add reads FB2 books in zip archives and EPUB books only)";
  }
  throw ImportError(path.string() + " is not " + expected + ": it holds " + kind->description +
                    "; " + hint);
}

}  // namespace

BookFormat bookFormatOf(const std::filesystem::path& path) {
  const std::string name = common::asciiLowered(path.filename().string());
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
  // An EPUB book's archive begins with its stored "mimetype" entry, whatever its name.
  const bool zip = start.starts_with("PK\x03\x04");
  if (zip && start.find(kEpubMimetypeEntry) == kEpubMimetypeEntryAt) return BookFormat::Epub;
  if (endsWith(name, ".zip")) return BookFormat::ZippedFb2;
  if (endsWith(name, ".fb2")) return BookFormat::Fb2;
  if (endsWith(name, ".epub")) return BookFormat::Epub;
  for (const std::string_view ending : {".html", ".htm", ".xhtml"}) {
    if (endsWith(name, ending)) return BookFormat::Html;
  }
  if (zip) return BookFormat::ZippedFb2;
  if (start.find("<?xml") != std::string::npos && start.find("<FictionBook") != std::string::npos) {
    return BookFormat::Fb2;
  }
  const std::string lowered = common::asciiLowered(start);
  const std::size_t first = lowered.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first != std::string::npos && lowered[first] == '<' &&
      (lowered.find("<html") != std::string::npos ||
       lowered.find("<!doctype html") != std::string::npos)) {
    return BookFormat::Html;
  }
  return BookFormat::PlainText;
}

ImportedBook importBook(const std::filesystem::path& path, const PlainTextOptions& textOptions,
                        const std::filesystem::path& textFile, const ProgressCallback& progress) {
  ImportedBook book;
  book.format = bookFormatOf(path);
  checkContentOf(path, book.format);
  OutputFile out(textFile, "wb");
  DeviceTextWriter writer(textFileSink(out, book.textSize, path.string()), textOptions.paragraphs);
  const NamedBook named = bookNamedBy(path.filename().string());
  switch (book.format) {
    case BookFormat::PlainText: {
      const PlainTextImport text = importPlainText(path, textOptions, writer, progress);
      book.how = std::string(encodingName(text.encoding)) + " text";
      if (text.guessedOver) book.how += guessNote(*text.guessedOver);
      if (text.reflowed) book.how += ", hard-wrapped lines joined into paragraphs";
      book.caption.title = deviceTextOfName(named.title);
      book.caption.author = deviceTextOfName(named.author);
      break;
    }
    case BookFormat::Fb2: {
      const std::optional<EncodingCorrection> correction = xmlEncodingCorrection(
          [&path] { return std::make_unique<FileSource>(path); }, textOptions.encoding);
      FileSource source(path);
      const Fb2Import fb2 = importFb2(source, path.string(), source.size(), writer, progress,
                                      correction ? correction->parserName.c_str() : nullptr);
      book.caption = captionOf(fb2.description);
      book.notes = fb2.notes;
      book.how = correction ? "FB2 in " + correction->note : "FB2";
      break;
    }
    case BookFormat::ZippedFb2: {
      const std::optional<EncodingCorrection> correction = xmlEncodingCorrection(
          [&path] { return std::make_unique<ZipBookSource>(path); }, textOptions.encoding);
      ZipBookSource source(path);
      const Fb2Import fb2 =
          importFb2(source, path.string() + " (" + source.entryName() + ")", source.declaredSize(),
                    writer, progress, correction ? correction->parserName.c_str() : nullptr);
      book.caption = captionOf(fb2.description);
      book.notes = fb2.notes;
      book.how = "FB2 in a zip archive" + (correction ? ", in " + correction->note : "");
      break;
    }
    case BookFormat::Epub: {
      const EpubImport epub = importEpub(path, writer, progress);
      book.caption = captionOf(epub.description);
      book.notes = epub.notes;
      book.how = "EPUB " + epub.version;
      break;
    }
    case BookFormat::Html: {
      const MarkupImport html = importHtml(path, textOptions.encoding, writer, progress);
      book.caption = captionOf(html.description);
      // A document seldom names its author; its file's name may.
      if (html.description.authors.empty()) book.caption.author = deviceTextOfName(named.author);
      book.notes = html.notes;
      book.how = "HTML in " + html.encoding;
      break;
    }
  }
  out.close();
  book.chapterStarts = writer.chapterStarts();
  book.unmapped = writer.unmapped().characters();
  if (!writer.wroteLetter() && !book.unmapped.empty()) {
    throw ImportError(path.string() + " holds no letter the reader's font can show, only " +
                      describeBlocks(book.unmapped));
  }
  // A book that does not name itself is named by its file, as a text file is.
  if (book.caption.title.empty()) {
    book.caption.title = deviceTextOfName(named.title);
    if (book.caption.author.empty()) book.caption.author = deviceTextOfName(named.author);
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
