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

// Reports how much of a part a reading has taken, for progress over all the parts.
class CountingSource final : public ByteSource {
 public:
  CountingSource(std::unique_ptr<ByteSource> source, std::function<void(std::size_t)> count)
      : source_(std::move(source)), count_(std::move(count)) {}
  std::size_t read(std::span<std::uint8_t> buffer) override {
    const std::size_t got = source_->read(buffer);
    count_(got);
    return got;
  }

 private:
  std::unique_ptr<ByteSource> source_;
  std::function<void(std::size_t)> count_;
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
