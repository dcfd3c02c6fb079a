#include "tools/readers/mobi/mobi_import.h"

#include "common/scratch_folder.h"
#include "tools/files/import_error.h"
#include "tools/readers/html/html_import.h"
#include "tools/readers/mobi/filepos_markup.h"
#include "tools/readers/mobi/mobi_book.h"
#include "tools/readers/pdf/pdf_import.h"
#include "tools/readers/plain_text/plain_text_import.h"

namespace vexo::tools {
namespace {

// A Palm database's header: its name, dates and the like, then its type and creator.
constexpr std::size_t kPalmHeaderSize = 78;
constexpr std::size_t kTypeAt = 60;
constexpr std::size_t kRecordCountAt = 76;
constexpr std::size_t kRecordEntrySize = 8;  // where the record starts, its attributes and id
constexpr std::string_view kMobipocket = "BOOKMOBI";
constexpr std::string_view kPalmDoc = "TEXtREAd";
constexpr std::string_view kTopaz = "TPZ";

struct PalmKind {
  std::string_view typeAndCreator;
  std::string_view what;
};

// Palm databases that are books of other formats, which libmobi does not read.
constexpr PalmKind kOtherPalmBooks[] = {
    {"PNRdPPrs", "an eReader book"},    {"DataPlkr", "a Plucker document"},
    {"ToGoToGo", "an iSilo document"},  {"SDocSilX", "an iSilo document"},
    {"zTXTGPlm", "a zTXT document"},    {"BVokBDIC", "a BDicty dictionary"},
    {"DB99DBOS", "a DB database"},      {"InfoINDB", "an InfoView document"},
    {"TEXtTlDc", "a TealDoc document"}, {"JbDbJBas", "a JFile database"},
};

// Up to `size` more bytes of the source.
std::string bytesFrom(ByteSource& source, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t held = 0;
  while (held < size) {
    const std::size_t got =
        source.read({reinterpret_cast<std::uint8_t*>(bytes.data()) + held, size - held});
    if (got == 0) break;
    held += got;
  }
  bytes.resize(held);
  return bytes;
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// libmobi takes a record to run up to the next one's start: records out of order or past the
// file's end would have it reserve gigabytes for one.
void checkRecordTable(ByteSource& source, std::string_view header, std::uint64_t fileSize,
                      const std::string& name) {
  const std::size_t count = bigEndian(header, kRecordCountAt, 2);
  const std::string table = bytesFrom(source, kRecordEntrySize * count);
  if (table.size() < kRecordEntrySize * count)
    throw ImportError(name + " is a damaged Mobipocket book: its table of records is cut short");
  std::uint64_t previous = kPalmHeaderSize + table.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t start = bigEndian(table, kRecordEntrySize * i, 4);
    const std::string record = "its record " + std::to_string(i);
    if (start > fileSize) {
      throw ImportError(name + " is a damaged Mobipocket book: it is cut short, " + record +
                        " starting past its end");
    }
    if (start < previous) {
      throw ImportError(name + " is a damaged Mobipocket book: " + record +
                        " starts before the one ahead of it");
    }
    previous = start;
  }
}

bool isPrintable(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Refuses what is no Mobipocket book or Palm DOC text before libmobi makes something of it.
void checkPalmHeader(const std::filesystem::path& path, const std::string& name) {
  FileSource source(path);
  const std::string header = bytesFrom(source, kPalmHeaderSize);
  if (header.starts_with(kTopaz)) {
    throw ImportError(name +
                      " is a Topaz book (Kindle), a format of page images and glyphs that is not "
                      "read; add the book as MOBI, AZW3 or EPUB instead");
  }
  if (header.size() < kPalmHeaderSize) {
    throw ImportError(name + " is not a Mobipocket book: it is " + std::to_string(header.size()) +
                      " bytes long, shorter than the header of one");
  }
  const std::string_view kind = std::string_view(header).substr(kTypeAt, 8);
  if (kind == kMobipocket || kind == kPalmDoc) {
    checkRecordTable(source, header, source.size(), name);
    return;
  }
  for (const PalmKind& other : kOtherPalmBooks) {
    if (kind == other.typeAndCreator) {
      throw ImportError(name + " is " + std::string(other.what) +
                        ", not a Mobipocket book, and is not read; convert it to EPUB first "
                        "(calibre's ebook-convert reads many Palm formats)");
    }
  }
  const std::string said =
      isPrintable(kind) ? " (its type and creator say \"" + std::string(kind) + "\")" : "";
  throw ImportError(name + " is not a Mobipocket book" + said +
                    "; add takes MOBI, AZW, AZW3, PRC and Palm DOC (.pdb) books");
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The PDF goes to a file of its own for the PDF reader, whose messages name the book.
BookReading readReplica(const MobiBook& mobi, const BookFile& book, const ReaderOptions& options,
                        DeviceTextWriter& writer, const ProgressCallback& progress) {
  common::ScratchFolder scratch;
  const std::filesystem::path pdf = scratch.file("replica.pdf");
  {
    std::FILE* file = std::fopen(pdf.c_str(), "wb");
    const std::string bytes = mobi.pdf();
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && std::fclose(file) != 0) throw std::runtime_error("cannot write " + pdf.string());
    if (!written) throw std::runtime_error("cannot write " + pdf.string());
  }
  try {
    BookReading reading = readPdf({pdf, book.named}, options, writer, progress);
    reading.how = "Print Replica (AZW4): " + reading.how;
    return reading;
  } catch (const ImportError& error) {
    throw ImportError(replaced(error.what(), pdf.string(), book.path.string() + " (its PDF)"));
  }
}

}  // namespace

BookReading readMobi(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                     const ProgressCallback& progress) {
  const std::string name = book.path.string();
  checkPalmHeader(book.path, name);
  MobiKind kind;
  BookDescription description;
  std::vector<MobiMarkup> markup;
  std::string text;
  bool cp1252 = false;
  // libmobi holds the whole file: what is read of it is taken before the text is set, and the
  // rest let go.
  {
    const MobiBook mobi(book.path, name);
    kind = mobi.kind();
    if (kind == MobiKind::PrintReplica) return readReplica(mobi, book, options, writer, progress);
    if (kind != MobiKind::PalmDoc) description = mobi.description();
    if (kind == MobiKind::Kf8) {
      for (const MobiMarkupView& part : mobi.markup())
        markup.push_back({part.path, std::string(part.text)});
    } else {
      text = mobi.text();
      cp1252 = mobi.inCp1252();
    }
  }
  if (kind == MobiKind::Mobi) markup = fileposDocuments(std::move(text));
  if (kind != MobiKind::PalmDoc && markup.empty())
    throw ImportError(name + " is a damaged Mobipocket book: it holds no text");
  if (kind == MobiKind::PalmDoc) {
    const PlainTextImport plain = importPlainText(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, options, writer);
    return {book.named, 0, writer.chapterStarts(),
            "Palm DOC text in " + std::string(encodingName(plain.encoding))};
  }
  std::vector<MarkupDocument> documents;
  for (const MobiMarkup& document : markup) {
    const std::string& bytes = document.text;
    documents.push_back({document.path,
                         [&bytes]() {
                           return std::make_unique<MemorySource>(std::span(
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
                         },
                         bytes.size()});
  }
  // The book's header says its encoding, which the markup does not.
  const MarkupImport html = importMarkupDocuments(
      documents, cp1252 ? TextEncoding::Cp1252 : TextEncoding::Utf8, name, writer, progress);
  BookReading reading{description, html.notes, writer.chapterStarts(),
                      kind == MobiKind::Kf8 ? "KF8 (AZW3)" : "MOBI"};
  if (reading.description.title.empty()) reading.description.title = html.description.title;
  if (reading.description.authors.empty()) reading.description.authors = book.named.authors;
  return reading;
}

Recognition recogniseMobi(std::string_view start) {
  if (start.size() < kPalmHeaderSize) return Recognition::No;
  const std::string_view kind = start.substr(kTypeAt, 8);
  return kind == kMobipocket || kind == kPalmDoc ? Recognition::Certain : Recognition::No;
}

}  // namespace vexo::tools
