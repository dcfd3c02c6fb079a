#include "tools/book_import.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "common/ascii_case.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/device_text/book_metadata.h"
#include "tools/device_text/character_blocks.h"
#include "tools/files/compressed_file.h"
#include "tools/files/file_kind.h"
#include "tools/files/foreign_file.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/files/output_file.h"
#include "tools/files/packed_book.h"
#include "tools/files/zip_archive.h"
#include "tools/readers/epub/epub_import.h"
#include "tools/readers/fb2/fb2_import.h"
#include "tools/readers/html/html_import.h"
#include "tools/readers/mobi/mobi_import.h"
#include "tools/readers/office/docx_import.h"
#include "tools/readers/office/odt_import.h"
#include "tools/readers/pdf/pdf_import.h"
#include "tools/readers/plain_text/plain_text_import.h"
#include "tools/readers/rtf/rtf_import.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kSniffSize = 1024;

bool endsWith(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Unpacks the one book a file packs into the scratch folder (tools/files/packed_book.h).
using BookUnpacker = UnpackedBook (*)(const std::filesystem::path& file,
                                      const std::filesystem::path& scratchFolder,
                                      const ProgressCallback& progress);

// A format of books: how a file is told to be one, and its reader; or a packing of books, and
// how the book is taken out of it to be read by its own row.
struct FormatRow {
  BookFormat format;
  std::vector<std::string_view> endings;  // of the names its books go by
  bool byName = true;                     // a name with one of them is read as this format
  FormatRecogniser recognise = nullptr;   // what a file's first bytes say of it; none: nothing
  bool zipArchive = false;                // its books are zip archives, not text
  bool binary = false;                    // its books are data its reader checks itself
  std::string_view mimeType = {};         // its books are of this kind, not text
  std::string_view what;  // what its books are, for "is not ..." and the list of what add takes
  BookReader read = nullptr;
  BookUnpacker unpack = nullptr;  // instead of a reader, for a packing
};

UnpackedBook unpackZipped(const std::filesystem::path& file,
                          const std::filesystem::path& scratchFolder,
                          const ProgressCallback& progress);

Recognition recogniseZipArchive(std::string_view start) {
  return isZipArchiveStart(start) ? Recognition::Likely : Recognition::No;
}

Recognition recogniseCompressed(std::string_view start) {
  return compressionOf(start) ? Recognition::Certain : Recognition::No;
}

// A name loses its endings in this order, a zipped FB2 book's ".zip" before the ".fb2" within
// it; the first bytes are asked in this order too. Plain text is what no row recognises: the
// names of texts say nothing of what a file holds, nor do the names of compressed files, which
// their first bytes tell for certain.
const std::vector<FormatRow>& formats() {
  static const std::vector<FormatRow> rows = {
      {.format = BookFormat::ZipArchive,
       .endings = {".zip"},
       .recognise = recogniseZipArchive,
       .zipArchive = true,
       .what = "a zip archive",
       .unpack = unpackZipped},
      {.format = BookFormat::Compressed,
       .endings = {".gz", ".bz2", ".xz"},
       .byName = false,
       .recognise = recogniseCompressed,
       .what = "a gzip, bzip2 or xz file",
       .unpack = unpackCompressedBook},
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
      {.format = BookFormat::Rtf,
       .endings = {".rtf"},
       .recognise = recogniseRtf,
       .what = "an RTF document",
       .read = readRtf},
      {.format = BookFormat::Docx,
       .endings = {".docx"},
       .recognise = recogniseDocx,
       .zipArchive = true,
       .what = "a DOCX document",
       .read = readDocx},
      {.format = BookFormat::Odt,
       .endings = {".odt"},
       .recognise = recogniseOdt,
       .zipArchive = true,
       .what = "an ODT document",
       .read = readOdt},
      {.format = BookFormat::Mobi,
       .endings = {".mobi", ".azw", ".azw3", ".azw4", ".prc", ".pdb"},
       .recognise = recogniseMobi,
       .binary = true,
       .what = "a Mobipocket book",
       .read = readMobi},
      {.format = BookFormat::Pdf,
       .endings = {".pdf"},
       .recognise = recognisePdf,
       .mimeType = "application/pdf",
       .what = "a PDF document",
       .read = readPdf},
  };
  return rows;
}

// Which of an archive's files is its book, by the endings of the rows that read books.
UnpackedBook unpackZipped(const std::filesystem::path& file,
                          const std::filesystem::path& scratchFolder,
                          const ProgressCallback& progress) {
  static const auto endingsOf = [](bool texts) {
    std::vector<std::string_view> endings;
    for (const FormatRow& row : formats()) {
      if (!row.read || (texts && row.recognise)) continue;
      endings.insert(endings.end(), row.endings.begin(), row.endings.end());
    }
    return endings;
  };
  static const std::vector<std::string_view> books = endingsOf(false);
  static const std::vector<std::string_view> texts = endingsOf(true);
  return unpackZippedBook(file, {books, texts}, scratchFolder, progress);
}

const FormatRow& rowOf(BookFormat format) {
  for (const FormatRow& row : formats()) {
    if (row.format == format) return row;
  }
  throw std::logic_error("a book format without a row");
}

// The file's last modification, in seconds since 1970; -1 when it cannot be told.
std::int64_t fileTimeOf(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
  if (error) return -1;
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(time).time_since_epoch())
      .count();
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

// "a, b and c", or "a, b or c".
std::string joined(const std::vector<std::string>& items, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? std::string(last) : std::string(", ");
    text += items[i];
  }
  return text;
}

std::string endingsList(const FormatRow& row) {
  std::string list;
  for (const std::string_view ending : row.endings)
    list += (list.empty() ? "" : ", ") + std::string(ending);
  return list;
}

// "add takes a text (.txt, .text), an FB2 book (.fb2), ... and any of them in a zip archive
// (.zip) or a gzip, bzip2 or xz file (.gz, .bz2, .xz)", from the rows of the table.
std::string whatAddTakes() {
  std::vector<std::string> books;
  std::vector<std::string> packings;
  for (const FormatRow& row : formats()) {
    (row.unpack ? packings : books)
        .push_back(std::string(row.what) + " (" + endingsList(row) + ")");
  }
  return "add takes " + joined(books, " and ") + ", and any of them in " + joined(packings, " or ");
}

// "name it .txt if it is a text, .fb2 if it is an FB2 book, ...", over the rows whose books are
// zip archives, or else those whose books are not.
std::string namingHint(bool zipArchives) {
  std::vector<std::string> names;
  for (const FormatRow& row : formats()) {
    if (row.zipArchive != zipArchives || (!row.read && !zipArchives)) continue;
    names.push_back(std::string(row.endings.front()) + " if it is " + std::string(row.what));
  }
  return "name it " + joined(names, ", ");
}

// Refuses a book whose content is plainly something else than its name or first bytes promise,
// saying what it is and what to do, before a parser reports what it made of it ("Document is
// empty"). A row chosen by the first bytes alone has been told by them already.
void checkContentOf(const std::filesystem::path& path, const FormatRow& format) {
  if (format.binary) return;
  // What the first bytes say for certain needs no second opinion, which for a text can cost
  // libmagic megabytes of compiled patterns.
  if (format.recognise &&
      (!format.byName || format.recognise(fileStart(path)) == Recognition::Certain))
    return;
  // Office documents are zip archives that libmagic names by what they hold.
  const auto isZip = [](const FileKind& kind) {
    return kind.mimeType == "application/zip" || kind.mimeType == "application/epub+zip" ||
           kind.mimeType.starts_with("application/vnd.openxmlformats-officedocument.") ||
           kind.mimeType.starts_with("application/vnd.oasis.opendocument.");
  };
  const auto fits = [&](const FileKind& kind) {
    return !format.mimeType.empty() ? kind.mimeType == format.mimeType
                                    : (format.zipArchive ? isZip(kind) : kind.text);
  };
  // Only a refusal says what the file holds.
  const std::optional<FileKind> kind =
      fileKindOf(path, [&](const FileKind& told) { return !fits(told); });
  if (!kind || fits(*kind)) return;
  const bool zip = isZip(*kind);
  if (const std::optional<ForeignFile> foreign = foreignFileOf(*kind)) {
    throw ImportError(path.string() + " is " + foreign->what + "; " +
                      std::string(foreign->nextStep));
  }
  std::string hint = whatAddTakes();
  if (zip) {
    hint = namingHint(true);
  } else if (kind->text) {
    hint = namingHint(false);
  }
  throw ImportError(path.string() + " is not " + std::string(format.what) + ": it holds " +
                    kind->description + "; " + hint);
}

// Sets the lines of the written text into `textFile`, translating the chapter starts.
SettingFigures setLinesOf(const std::filesystem::path& written,
                          const std::filesystem::path& textFile, const Hyphenator* hyphenator,
                          std::vector<std::uint64_t>& chapterStarts, const std::string& bookName,
                          const ProgressCallback& progress) {
  OutputFile out(textFile, "wb");
  std::uint64_t setSize = 0;
  LineSetter setter(textFileSink(out, setSize, bookName), hyphenator, chapterStarts);
  FileSource source(written);
  const std::uint64_t total = std::filesystem::file_size(written);
  std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
  std::uint64_t done = 0;
  for (std::size_t got; (got = source.read(chunk)) > 0;) {
    setter.write(std::span(chunk.data(), got));
    done += got;
    if (progress) progress("setting lines", done, total);
  }
  setter.finish();
  out.close();
  chapterStarts = setter.translatedOffsets();
  return setter.figures();
}

// Writes the device text of a book file that its row reads.
// `fileDay` is the day the file the user gave was last written, which a packed book's scratch
// copy does not keep.
ImportedBook importFile(const std::filesystem::path& path, const FormatRow& format,
                        const ReaderOptions& options, const std::filesystem::path& textFile,
                        const std::string& fileDay, const ProgressCallback& progress,
                        const LineSettings& lines, const Hyphenator* hyphenator) {
  ImportedBook book;
  book.format = format.format;
  const bool setting = lines.layout == TextLayout::Set;
  // Set lines are made from the writer's text in a second pass, which the stream's length needs
  // before compression anyway.
  const std::filesystem::path writtenFile =
      setting ? std::filesystem::path(textFile.string() + ".unset") : textFile;
  OutputFile out(writtenFile, "wb");
  DeviceTextWriter writer(textFileSink(out, book.textSize, path.string()), options.paragraphs,
                          setting);
  const BookFile file{path,
                      descriptionOf(bookNamedBy(path.filename().string(), bookFileEndings()))};
  const BookReading reading = format.read(file, options, writer, progress);
  out.close();
  book.notes = reading.notes;
  book.how = reading.how;
  book.chapterStarts = reading.chapterStarts;
  book.unmarkedSize = book.textSize;
  if (setting) {
    std::optional<Hyphenator> own;
    if (lines.hyphenate && !hyphenator) hyphenator = &own.emplace();
    const SettingFigures figures =
        setLinesOf(writtenFile, textFile, lines.hyphenate ? hyphenator : nullptr,
                   book.chapterStarts, path.string(), progress);
    std::filesystem::remove(writtenFile);
    book.textSize = figures.setSize;
    book.unmarkedSize = figures.textSize;
    book.setting = figures;
  }
  book.unmapped = writer.unmapped().characters();
  book.respelled = writer.respelled().characters();
  if (!writer.wroteLetter() && !book.unmapped.empty()) {
    throw ImportError(path.string() + " holds no letter the reader's font can show, only " +
                      describeBlocks(book.unmapped));
  }
  // A book of no text would open blank on the handheld.
  if (book.textSize == 0) {
    std::error_code error;
    const bool empty = std::filesystem::file_size(path, error) == 0 && !error;
    throw ImportError(path.string() +
                      (empty ? " is empty: it holds no text to show"
                             : " holds no text to show, only images or markup") +
                      "; check that it is the book you meant");
  }
  BookDescription description = reading.description;
  // A date later than the file's own time is no more the book's than its converter's day is.
  if (!fileDay.empty() &&
      (description.modified.empty() || fileDay < description.modified.substr(0, fileDay.size())))
    description.modified = fileDay;
  book.caption = captionOf(description);
  // A book that does not name itself is named by its file, as a text file is.
  if (book.caption.title.empty()) {
    const BookCaption named = captionOf(file.named);
    book.caption.title = named.title;
    if (book.caption.author.empty()) book.caption.author = named.author;
  }
  return book;
}

// The folder a packed book is unpacked into, beside the text file; gone with what it holds when
// the book has been read.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directory(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// "KOI8-R text in a gzip file (a guess over ...)", "HTML in UTF-8, detected, in a zip archive".
std::string packedHow(const std::string& how, const std::string& packing) {
  const std::size_t note = std::min(how.find(" ("), how.size());
  const bool clauses = how.substr(0, note).find(", ") != std::string::npos;
  return how.substr(0, note) + (clauses ? ", in " : " in ") + packing + how.substr(note);
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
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
                        const std::filesystem::path& textFile, const ProgressCallback& progress,
                        const LineSettings& lines, const Hyphenator* hyphenator) {
  const FormatRow& format = rowOf(bookFormatOf(path));
  checkContentOf(path, format);
  const std::string fileDay = isoDayOf(fileTimeOf(path));
  if (!format.unpack)
    return importFile(path, format, options, textFile, fileDay, progress, lines, hyphenator);
  const ScratchFolder scratch(textFile.parent_path() /
                              (textFile.filename().string() + ".unpacked"));
  const UnpackedBook inner = format.unpack(path, scratch.path(), progress);
  // Messages name the book as the user knows it, not by its scratch file.
  const std::string innerName = path.string() + " (" + inner.name + ")";
  try {
    const FormatRow& innerFormat = rowOf(bookFormatOf(inner.file));
    if (innerFormat.unpack) {
      throw ImportError(innerName + " is " + std::string(innerFormat.what) + " within " +
                        inner.packing + "; unpack them both first");
    }
    checkContentOf(inner.file, innerFormat);
    ImportedBook book = importFile(inner.file, innerFormat, options, textFile, fileDay, progress,
                                   lines, hyphenator);
    book.how = packedHow(book.how, inner.packing);
    return book;
  } catch (const ImportError& error) {
    throw ImportError(replacedAll(error.what(), inner.file.string(), innerName));
  }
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
