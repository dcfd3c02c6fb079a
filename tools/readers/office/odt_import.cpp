/*
 * Reads an OpenDocument text package in several passes over its parts and describes it by its
 * metadata. The kind of package and the unpacked size are checked before the large parts are read.
 * Styles are gathered next, then the text is laid out, and notes get a pass of their own over the
 * same content so that they follow the text. Recognition is separate from this: it opens no
 * archive and judges by the first bytes alone.
 */
#include "tools/readers/office/odt_import.h"

#include "tools/files/input_limits.h"
#include "tools/files/zip_archive.h"
#include "tools/readers/office/odt_text.h"
#include "tools/readers/office/office_package.h"

namespace vexo::tools {
namespace {

constexpr std::string_view kMimetypeEntry = "mimetype";
constexpr std::string_view kOpenDocument = "application/vnd.oasis.opendocument.";
constexpr std::string_view kTextMimetype = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kTemplateMimetype = "application/vnd.oasis.opendocument.text-template";
constexpr std::string_view kMetaNamespace = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint64_t kMaxMimetypeSize = 256;

// A package with no mimetype entry passes, and whether it holds content.xml decides. For a
// spreadsheet the prefix is cut off and the message says "an OpenDocument spreadsheet".
void refuseOtherKinds(const ZipArchive& archive) {
  const std::optional<ZipEntry> entry = archive.find(std::string(kMimetypeEntry));
  if (!entry) return;
  const std::string mimetype = archive.read(*entry, kMaxMimetypeSize);
  if (mimetype == kTextMimetype || mimetype == kTemplateMimetype) return;
  const std::string kind = mimetype.starts_with(kOpenDocument)
                               ? "an OpenDocument " + mimetype.substr(kOpenDocument.size())
                               : "a package of " + mimetype;
  archive.fail("is no ODT document but " + kind + "; save it as a text document (ODT) first");
}

BookDescription metaDescriptionOf(const ZipArchive& archive, const ZipEntry& meta) {
  OfficePart part(archive, meta);
  OfficeXml& xml = part.xml();
  BookDescription description;
  std::string initialCreator, creator;
  // Points at the string the current element's text goes to, null for elements of no interest.
  // Text is appended because it may arrive in pieces, and the end tag clears the pointer so that
  // white space between elements is not collected.
  std::string* field = nullptr;
  while (xml.next()) {
    if (xml.event() == XmlEvent::Start) {
      field = xml.is(kDublinCoreNamespace, "title")       ? &description.title
              : xml.is(kMetaNamespace, "initial-creator") ? &initialCreator
              : xml.is(kDublinCoreNamespace, "creator")   ? &creator
                                                          : nullptr;
    } else if (xml.event() == XmlEvent::End) {
      field = nullptr;
    } else if (field) {
      appendMetadataField(*field, xml.text());
    }
  }
  // dc:creator is who saved it last; the author is who made it.
  addAuthors(description, initialCreator.empty() ? creator : initialCreator);
  return description;
}

}  // namespace

BookReading readOdt(const BookFile& book, const ReaderOptions&, DeviceTextWriter& writer,
                    const ProgressCallback& progress) {
  const ZipArchive archive(book.path);
  refuseOtherKinds(archive);
  const std::optional<ZipEntry> content = archive.find("content.xml");
  // The lines below use content unchecked, so they rely on fail not returning.
  if (!content) archive.fail("is a damaged ODT document: it holds no content.xml");
  const std::optional<ZipEntry> styles = archive.find("styles.xml");
  const std::uint64_t unpacked = content->size + (styles ? styles->size : 0);
  if (unpacked > kMaxUnpackedSize) {
    archive.fail("would unpack its text to " + mebibytes(unpacked) + ", more than the " +
                 mebibytes(kMaxUnpackedSize) + " a book may have");
  }
  // content.xml is read for its styles, its text and its notes.
  const std::uint64_t total = unpacked + 2 * content->size;
  OfficePartsReading parts(archive, total, progress);
  OdtStyles odtStyles;
  // Both parts feed the same OdtStyles, and both are done before the text pass, which looks styles
  // up there.
  if (styles) parts.read(*styles, [&](OfficeXml& xml) { odtStyles.read(xml); });
  parts.read(*content, [&](OfficeXml& xml) { odtStyles.read(xml); });
  BlockWalk walk(writer);
  OdtText text(walk, odtStyles);
  parts.read(*content, [&](OfficeXml& xml) { text.readText(xml); });
  // Known only once the whole text has been read, so a document without notes is spared the last
  // pass and the notes heading.
  if (text.sawNotes()) {
    walk.beginNotes();
    parts.read(*content, [&](OfficeXml& xml) { text.readNotes(xml); });
  }
  writer.finish();
  const std::optional<ZipEntry> meta = archive.find("meta.xml");
  // A missing meta.xml is no error: title and authors just stay empty.
  return {meta ? metaDescriptionOf(archive, *meta) : BookDescription{}, walk.notes(),
          writer.chapterStarts(), "ODT"};
}

Recognition recogniseOdt(std::string_view start) {
  if (!isZipArchiveStart(start) || start.size() < kLocalHeaderSize) return Recognition::No;
  // Zip headers store numbers with the lowest byte first, so the bytes are taken from the last
  // back: 08 00 gives 8.
  const auto number = [&start](std::size_t at, std::size_t bytes) {
    std::size_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
      value = value << 8 | static_cast<unsigned char>(start[at + i]);
    return value;
  };
  const std::size_t nameSize = number(26, 2);
  // The content follows the fixed header, the name and the extra field: 30 + 8 + 0 = 38 for
  // "mimetype" with no extra field.
  const std::size_t dataAt = kLocalHeaderSize + nameSize + number(28, 2);
  const std::size_t stored = number(8, 2) == 0;
  // Only an uncompressed entry can be read in place. The check of dataAt also guards the next
  // substr, which throws if it starts past the end.
  if (!stored || start.substr(kLocalHeaderSize, nameSize) != kMimetypeEntry ||
      dataAt > start.size())
    return Recognition::No;
  const std::string_view mimetype = start.substr(dataAt, number(18, 4));
  // Spreadsheets and presentations too: the reader refuses them by name.
  return mimetype.starts_with(kOpenDocument) ? Recognition::Certain : Recognition::No;
}

}  // namespace vexo::tools
