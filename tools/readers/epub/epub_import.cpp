/*
 * Imports an EPUB in a fixed order: find the package document, parse its metadata and spine,
 * refuse encrypted text, gather the spine's documents and hand them to the HTML reader. The checks
 * made here all come before the writer is passed on, so a refusal among them leaves nothing
 * written. The archive stays open throughout, because each document is opened through a callback
 * into it.
 */
#include "tools/readers/epub/epub_import.h"

#include <algorithm>

#include "tools/device_text/book_metadata.h"
#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/files/zip_archive.h"
#include "tools/readers/epub/epub_package.h"
#include "tools/readers/html/html_import.h"

namespace vexo::tools {
namespace {

constexpr std::string_view kContainerPath = "META-INF/container.xml";
constexpr std::string_view kEncryptionPath = "META-INF/encryption.xml";
constexpr std::string_view kMimetypeEntry = "mimetypeapplication/epub+zip";
// A zip local header has 30 fixed bytes, then the entry's name, then its data. The name "mimetype"
// runs straight into the content only when the entry is stored and has no extra field.
constexpr std::size_t kMimetypeEntryAt = 30;  // after the entry's local header

// The package document: as the container names it, or, in an archive without a container, its
// one .opf file.
std::string packagePathIn(const ZipArchive& archive) {
  if (const std::optional<ZipEntry> container = archive.find(std::string(kContainerPath))) {
    return packagePathOf(archive.read(*container, kMaxEpubPackageFileSize), archive.name());
  }
  std::vector<std::string> packages;
  for (const ZipEntry& entry : archive.entries()) {
    if (entry.name.ends_with(".opf")) packages.push_back(entry.name);
  }
  // With two .opf files nothing says which one is the book, so that is refused just as none is.
  // The call to fail must not return, since front() needs an element.
  if (packages.size() != 1) {
    archive.fail("holds no " + std::string(kContainerPath) +
                 ", so it is no EPUB book (or a damaged one)");
  }
  return packages.front();
}

// Only the package document and the spine count as text, so a list that names just fonts or
// pictures does not stop the import. It needs the parsed spine, hence its place after
// parsePackage.
void refuseEncryptedText(const ZipArchive& archive, const std::string& packagePath,
                         const std::vector<std::string>& spine) {
  const std::optional<ZipEntry> encryption = archive.find(std::string(kEncryptionPath));
  if (!encryption) return;
  for (const std::string& path :
       encryptedPathsOf(archive.read(*encryption, kMaxEpubPackageFileSize), archive.name())) {
    const bool text =
        path == packagePath || std::find(spine.begin(), spine.end(), path) != spine.end();
    if (text) {
      archive.fail("is encrypted: its " + std::string(kEncryptionPath) + " lists " + path +
                   " among the encrypted files, so its text can be read only by the software "
                   "it was sold for (DRM); it cannot be added");
    }
  }
}

}  // namespace

EpubImport importEpub(const std::filesystem::path& path, DeviceTextWriter& writer,
                      const ProgressCallback& progress) {
  const ZipArchive archive(path);
  const std::string packagePath = packagePathIn(archive);
  const std::optional<ZipEntry> packageEntry = archive.find(packagePath);
  if (!packageEntry) {
    archive.fail("is a damaged EPUB book: it holds no package document " + packagePath);
  }
  EpubPackage package = parsePackage(archive.read(*packageEntry, kMaxEpubPackageFileSize),
                                     packagePath, archive.name());
  // EPUB 2 has no dcterms:modified; the package's own time in the archive tells the same.
  if (package.description.modified.empty())
    package.description.modified = isoDayOf(packageEntry->written);
  refuseEncryptedText(archive, packagePath, package.spine);

  std::vector<MarkupDocument> documents;
  std::uint64_t total = 0;
  for (const std::string& document : package.spine) {
    const std::optional<ZipEntry> entry = archive.find(document);
    if (!entry) {
      archive.fail("is a damaged EPUB book: its spine lists " + document +
                   ", which it does not hold");
    }
    total += entry->size;
    // The opener copies entry, which lives for one turn of the loop, but refers to archive, which
    // must outlive documents.
    documents.push_back(
        {document, [&archive, entry]() { return archive.open(*entry); }, entry->size});
  }
  if (total > kMaxUnpackedSize) {
    archive.fail("would unpack its documents to " + mebibytes(total) + ", more than the " +
                 mebibytes(kMaxUnpackedSize) + " a book may have");
  }
  const MarkupImport text =
      importMarkupDocuments(documents, std::nullopt, archive.name(), writer, progress);
  return {package.version, package.description, text.notes};
}

BookReading readEpub(const BookFile& book, const ReaderOptions&, DeviceTextWriter& writer,
                     const ProgressCallback& progress) {
  const EpubImport epub = importEpub(book.path, writer, progress);
  // The chapter starts come from the writer, so they are complete only after importEpub has run
  // the text through it.
  return {epub.description, epub.notes, writer.chapterStarts(), "EPUB " + epub.version};
}

Recognition recogniseEpub(std::string_view start) {
  const bool epub = isZipArchiveStart(start) && start.find(kMimetypeEntry) == kMimetypeEntryAt;
  return epub ? Recognition::Certain : Recognition::No;
}

}  // namespace vexo::tools
