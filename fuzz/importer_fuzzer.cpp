// The book tool's importers on any input: the first byte picks plain text, FB2, a packed book (a
// zip archive, or gzip, bzip2 or xz data, unpacked and read by the import step as the book
// inside), EPUB, HTML, RTF, DOCX, ODT or a Mobipocket book, the rest is the file. An importer may
// refuse its input only with ImportError, and what it writes is device text: every byte a CR or a
// character the font has a glyph for; the information lines made of what the book says of itself
// fit the library screen.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "render/font.h"
#include "tools/book_import.h"
#include "tools/device_text/book_metadata.h"
#include "tools/files/import_error.h"
#include "tools/readers/epub/epub_import.h"
#include "tools/readers/fb2/fb2_import.h"
#include "tools/readers/html/html_import.h"
#include "tools/readers/markup/markup_encoding.h"
#include "tools/readers/mobi/mobi_import.h"
#include "tools/readers/office/docx_import.h"
#include "tools/readers/office/odt_import.h"
#include "tools/readers/plain_text/plain_text_import.h"
#include "tools/readers/rtf/rtf_import.h"

namespace vexo::fuzz {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;

// libzip, libmobi and the import step read from files only: one of each per process, removed when
// it ends.
struct ScratchFile {
  explicit ScratchFile(const std::string& name)
      : path(std::filesystem::temp_directory_path() /
             ("vexobook-fuzz-" + std::to_string(getpid()) + "-" + name)) {}
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::filesystem::path path;
};

const std::filesystem::path& archivePath() {
  static const ScratchFile archive("book.zip");
  return archive.path;
}

const std::filesystem::path& archiveOf(std::span<const std::uint8_t> file) {
  std::ofstream out(archivePath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return archivePath();
}

void checkLines(const tools::BookDescription& description) {
  for (const std::string& line : tools::informationLines(tools::captionOf(description)))
    check(tools::fitsInfoLine(line), "an information line does not fit the library screen");
}

// As add reads a packed book: the import step unpacks it beside its text file and reads that.
Bytes importPacked(std::span<const std::uint8_t> file) {
  static const ScratchFile textFile("text");
  tools::importBook(archiveOf(file), tools::ReaderOptions{}, textFile.path, nullptr);
  std::ifstream in(textFile.path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void import(std::uint8_t format, std::span<const std::uint8_t> file,
            tools::DeviceTextWriter& writer) {
  const tools::ProgressCallback quiet = [](std::string_view, std::uint64_t, std::uint64_t) {};
  switch (format % 9) {
    case 0:
      tools::importPlainText(file, tools::ReaderOptions{}, writer);
      break;
    case 1: {
      // As the book tool reads an FB2 file: in the encoding its bytes show against what it says.
      const std::optional<tools::EncodingCorrection> correction = tools::xmlEncodingCorrection(
          [file]() { return std::make_unique<tools::MemorySource>(file); }, std::nullopt);
      tools::MemorySource source(file);
      checkLines(tools::importFb2(source, "book.fb2", file.size(), writer, quiet,
                                  correction ? correction->parserName.c_str() : nullptr)
                     .description);
      break;
    }
    case 3:
      checkLines(tools::importEpub(archiveOf(file), writer, quiet).description);
      break;
    case 5:
      tools::importRtf([file]() { return std::make_unique<tools::MemorySource>(file); },
                       file.size(), std::nullopt, "book.rtf", writer, quiet);
      break;
    case 6:
      tools::readDocx({archiveOf(file), {}}, tools::ReaderOptions{}, writer, quiet);
      break;
    case 7:
      tools::readOdt({archiveOf(file), {}}, tools::ReaderOptions{}, writer, quiet);
      break;
    case 8:
      tools::readMobi({archiveOf(file), {}}, tools::ReaderOptions{}, writer, quiet);
      break;
    default: {
      const tools::MarkupDocument document{
          "book.html", [file]() { return std::make_unique<tools::MemorySource>(file); },
          file.size()};
      checkLines(tools::importMarkupDocuments({document}, std::nullopt, "book.html", writer, quiet)
                     .description);
      break;
    }
  }
}

}  // namespace
}  // namespace vexo::fuzz

// libmobi loses a few small blocks of its own on some damaged books, on the way out of its
// parser: not ours to free, and no more than a few hundred bytes a book.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmobi.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  if (size == 0) return 0;
  Bytes text;
  tools::DeviceTextWriter writer([&text](std::span<const std::uint8_t> bytes) {
    text.insert(text.end(), bytes.begin(), bytes.end());
  });
  try {
    if (data[0] % 9 == 2) {
      text = importPacked({data + 1, size - 1});
    } else {
      import(data[0], {data + 1, size - 1}, writer);
      check(writer.size() == text.size(), "the writer counts other bytes than it handed out");
    }
  } catch (const tools::ImportError&) {
    return 0;
  }
  for (const std::uint8_t byte : text) {
    check(byte == kCarriageReturn || hasGlyph(byte), "device text holds a byte without a glyph");
  }
  return 0;
}
