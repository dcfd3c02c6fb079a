// What office documents' zip packages share: the small parts that name the others (DOCX's
// _rels/*.rels relationships) and the Dublin Core metadata both DOCX's docProps/core.xml and
// ODT's meta.xml give (dc:title, dc:creator), read into a book's description.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/device_text/book_description.h"
#include "tools/files/zip_archive.h"
#include "tools/readers/office/office_xml.h"

namespace vexo::tools {

inline constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

// A part of the archive streamed through the XML reader, named in messages as "FILE (PART)".
class OfficePart {
 public:
  OfficePart(const ZipArchive& archive, const ZipEntry& entry)
      : source_(archive.open(entry)), xml_(*source_, archive.name() + " (" + entry.name + ")") {}
  OfficeXml& xml() { return xml_; }

 private:
  std::unique_ptr<ByteSource> source_;
  OfficeXml xml_;
};

// Parts of the archive read one after another through the XML reader, with progress over all of
// them (`total` bytes unpacked).
class OfficePartsReading {
 public:
  OfficePartsReading(const ZipArchive& archive, std::uint64_t total,
                     const ProgressCallback& progress)
      : archive_(archive), total_(total), progress_(progress) {}
  void read(const ZipEntry& entry, const std::function<void(OfficeXml&)>& reader) {
    CountingSource source(archive_.open(entry), [this](std::size_t bytes) {
      done_ += bytes;
      if (progress_) progress_("converting", done_, total_);
    });
    OfficeXml xml(source, archive_.name() + " (" + entry.name + ")");
    reader(xml);
  }

 private:
  const ZipArchive& archive_;
  std::uint64_t total_;
  const ProgressCallback& progress_;
  std::uint64_t done_ = 0;
};

// The targets of a relationships part by the last word of their types ("officeDocument",
// "styles", "footnotes"), resolved against `base`, the folder of the part they belong to
// ("word/"). Later relationships of a type already named are ignored.
std::map<std::string, std::string> relationshipTargets(OfficeXml& xml, std::string_view base);

// Adds an element's text to a field, cut at a length no information line needs.
void appendMetadataField(std::string& field, std::string_view value);

// The authors a metadata field names, split where office programs join several ("A; B").
void addAuthors(BookDescription& description, std::string_view field);

}  // namespace vexo::tools
