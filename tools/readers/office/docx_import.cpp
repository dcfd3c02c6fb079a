#include "tools/readers/office/docx_import.h"

#include "tools/files/input_limits.h"
#include "tools/files/zip_archive.h"
#include "tools/readers/office/docx_text.h"
#include "tools/readers/office/office_package.h"

namespace vexo::tools {
namespace {

constexpr std::string_view kPackageRelationships = "_rels/.rels";
constexpr std::string_view kDefaultDocument = "word/document.xml";
constexpr std::string_view kDefaultCoreProperties = "docProps/core.xml";
constexpr std::size_t kLocalHeaderSize = 30;

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The parts a DOCX document's text is read from.
struct DocxParts {
  ZipEntry document;
  std::optional<ZipEntry> styles, numbering, footnotes, endnotes, core;
};

std::optional<ZipEntry> partOf(const ZipArchive& archive,
                               const std::map<std::string, std::string>& targets,
                               const std::string& type) {
  const auto target = targets.find(type);
  return target == targets.end() ? std::nullopt : archive.find(target->second);
}

[[noreturn]] void refuseOtherPackage(const ZipArchive& archive) {
  for (const ZipEntry& entry : archive.entries()) {
    for (const auto& [folder, what] :
         {std::pair{"xl/", "an Excel workbook"}, std::pair{"ppt/", "a PowerPoint presentation"}}) {
      if (entry.name.starts_with(folder)) {
        archive.fail("is " + std::string(what) + ", not a Word document: it holds no " +
                     std::string(kDefaultDocument));
      }
    }
  }
  archive.fail("is a damaged Word document: it holds no " + std::string(kDefaultDocument) +
               "; save it as DOCX again from Word or LibreOffice");
}

DocxParts partsOf(const ZipArchive& archive) {
  std::map<std::string, std::string> package;
  if (const std::optional<ZipEntry> rels = archive.find(std::string(kPackageRelationships))) {
    OfficePart part(archive, *rels);
    package = relationshipTargets(part.xml(), "");
  }
  std::optional<ZipEntry> document = partOf(archive, package, "officeDocument");
  if (!document) document = archive.find(std::string(kDefaultDocument));
  if (!document) refuseOtherPackage(archive);
  DocxParts parts{*document, {}, {}, {}, {}, partOf(archive, package, "core-properties")};
  if (!parts.core) parts.core = archive.find(std::string(kDefaultCoreProperties));
  std::map<std::string, std::string> targets;
  const std::string folder = folderOf(document->name);
  const std::string documentRels =
      folder + "_rels/" + document->name.substr(folder.size()) + ".rels";
  if (const std::optional<ZipEntry> rels = archive.find(documentRels)) {
    OfficePart part(archive, *rels);
    targets = relationshipTargets(part.xml(), folder);
  }
  // Without relationships, the parts where every program puts them.
  for (const char* type : {"styles", "numbering", "footnotes", "endnotes"}) {
    if (!targets.contains(type)) targets.emplace(type, folder + type + ".xml");
  }
  parts.styles = partOf(archive, targets, "styles");
  parts.numbering = partOf(archive, targets, "numbering");
  parts.footnotes = partOf(archive, targets, "footnotes");
  parts.endnotes = partOf(archive, targets, "endnotes");
  return parts;
}

BookDescription coreDescriptionOf(const ZipArchive& archive, const ZipEntry& core) {
  OfficePart part(archive, core);
  OfficeXml& xml = part.xml();
  BookDescription description;
  std::string* field = nullptr;
  std::string creators;
  while (xml.next()) {
    if (xml.event() == XmlEvent::Start) {
      field = xml.is(kDublinCoreNamespace, "title")     ? &description.title
              : xml.is(kDublinCoreNamespace, "creator") ? &creators
                                                        : nullptr;
    } else if (xml.event() == XmlEvent::End) {
      field = nullptr;
    } else if (field) {
      appendMetadataField(*field, xml.text());
    }
  }
  addAuthors(description, creators);
  return description;
}

}  // namespace

BookReading readDocx(const BookFile& book, const ReaderOptions&, DeviceTextWriter& writer,
                     const ProgressCallback& progress) {
  const ZipArchive archive(book.path);
  const DocxParts parts = partsOf(archive);
  std::uint64_t total = 0;
  for (const std::optional<ZipEntry>& part : {std::optional<ZipEntry>(parts.document), parts.styles,
                                              parts.numbering, parts.footnotes, parts.endnotes}) {
    if (part) total += part->size;
  }
  if (total > kMaxUnpackedSize) {
    archive.fail("would unpack its text to " + mebibytes(total) + ", more than the " +
                 mebibytes(kMaxUnpackedSize) + " a book may have");
  }
  OfficePartsReading partsReading(archive, total, progress);

  DocxStyles styles;
  if (parts.styles)
    partsReading.read(*parts.styles, [&](OfficeXml& xml) { styles.readStyles(xml); });
  if (parts.numbering)
    partsReading.read(*parts.numbering, [&](OfficeXml& xml) { styles.readNumbering(xml); });
  BlockWalk walk(writer);
  DocxText text(walk, styles);
  partsReading.read(parts.document, [&](OfficeXml& xml) { text.readBody(xml); });
  walk.beginNotes();
  if (parts.footnotes) {
    partsReading.read(*parts.footnotes,
                      [&](OfficeXml& xml) { text.readNotes(xml, DocxNoteKind::Footnote); });
  }
  if (parts.endnotes) {
    partsReading.read(*parts.endnotes,
                      [&](OfficeXml& xml) { text.readNotes(xml, DocxNoteKind::Endnote); });
  }
  writer.finish();
  BookReading reading{parts.core ? coreDescriptionOf(archive, *parts.core) : BookDescription{},
                      walk.notes(), writer.chapterStarts(), "DOCX"};
  return reading;
}

Recognition recogniseDocx(std::string_view start) {
  if (!isZipArchiveStart(start) || start.size() < kLocalHeaderSize) return Recognition::No;
  const auto byte = [&start](std::size_t at) { return static_cast<unsigned char>(start[at]); };
  const std::size_t nameSize = byte(26) | static_cast<std::size_t>(byte(27)) << 8;
  const std::string_view first = start.substr(kLocalHeaderSize, nameSize);
  if (first != "[Content_Types].xml" && first != kPackageRelationships &&
      !first.starts_with("word/"))
    return Recognition::No;
  return Recognition::Certain;
}

}  // namespace vexo::tools
