// The book tool's importers on any input: the first byte picks plain text, FB2, FB2 in a zip
// archive, EPUB, HTML or PDF, the rest is the file. An importer may refuse its input only with
// ImportError, and what it writes is device text: every byte a CR or a character the font has a
// glyph for.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "render/font.h"
#include "tools/files/import_error.h"
#include "tools/readers/epub/epub_import.h"
#include "tools/readers/fb2/fb2_import.h"
#include "tools/readers/fb2/zip_book_source.h"
#include "tools/readers/html/html_import.h"
#include "tools/readers/markup/markup_encoding.h"
#include "tools/readers/pdf/pdf_import.h"
#include "tools/readers/plain_text/plain_text_import.h"

namespace vexo::fuzz {
namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;

// libzip reads archives from files only: one per process, removed when it ends.
struct ArchiveFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("vexobook-fuzz-" + std::to_string(getpid()) + ".zip");
  ~ArchiveFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

const std::filesystem::path& archivePath() {
  static const ArchiveFile archive;
  return archive.path;
}

const std::filesystem::path& archiveOf(std::span<const std::uint8_t> file) {
  std::ofstream out(archivePath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return archivePath();
}

void import(std::uint8_t format, std::span<const std::uint8_t> file,
            tools::DeviceTextWriter& writer) {
  const tools::ProgressCallback quiet = [](std::string_view, std::uint64_t, std::uint64_t) {};
  switch (format % 6) {
    case 0:
      tools::importPlainText(file, tools::ReaderOptions{}, writer);
      break;
    case 1: {
      // As the book tool reads an FB2 file: in the encoding its bytes show against what it says.
      const std::optional<tools::EncodingCorrection> correction = tools::xmlEncodingCorrection(
          [file]() { return std::make_unique<tools::MemorySource>(file); }, std::nullopt);
      tools::MemorySource source(file);
      tools::importFb2(source, "book.fb2", file.size(), writer, quiet,
                       correction ? correction->parserName.c_str() : nullptr);
      break;
    }
    case 2: {
      tools::ZipBookSource source(archiveOf(file));
      tools::importFb2(source, "book.fb2.zip", 0, writer, quiet);
      break;
    }
    case 3:
      tools::importEpub(archiveOf(file), writer, quiet);
      break;
    case 5:
      tools::importPdf(file, "book.pdf", writer, quiet);
      break;
    default: {
      const tools::MarkupDocument document{
          "book.html", [file]() { return std::make_unique<tools::MemorySource>(file); },
          file.size()};
      tools::importMarkupDocuments({document}, std::nullopt, "book.html", writer, quiet);
      break;
    }
  }
}

}  // namespace
}  // namespace vexo::fuzz

// poppler looks up the fonts a PDF does not embed with fontconfig, whose matching loses 288 bytes
// for good (a leak of fontconfig's own, known elsewhere too): no leak of the importers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  if (size == 0) return 0;
  Bytes text;
  tools::DeviceTextWriter writer([&text](std::span<const std::uint8_t> bytes) {
    text.insert(text.end(), bytes.begin(), bytes.end());
  });
  try {
    import(data[0], {data + 1, size - 1}, writer);
  } catch (const tools::ImportError&) {
    return 0;
  }
  check(writer.size() == text.size(), "the writer counts other bytes than it handed out");
  for (const std::uint8_t byte : text) {
    check(byte == kCarriageReturn || hasGlyph(byte), "device text holds a byte without a glyph");
  }
  return 0;
}
