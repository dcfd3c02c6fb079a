/*
 * Turns the small parts of an office package into plain values: relationships into a map from type
 * to archive path, and metadata text into bounded fields and a list of authors. The functions keep
 * no state, so a caller gathers a whole field with appendMetadataField() before addAuthors()
 * splits it.
 */
#include "tools/readers/office/office_package.h"

#include "tools/files/input_limits.h"

namespace vexo::tools {
namespace {

constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// A title or author longer than this is cut: it ends up on 19-byte lines anyway.
constexpr std::size_t kFieldLimit = 1024;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// "../media/a.png" against "word/" is "media/a.png"; "/word/document.xml" is from the root.
std::string resolved(std::string_view base, std::string_view target) {
  std::string path = target.starts_with('/') ? std::string() : std::string(base);
  if (target.starts_with('/')) target.remove_prefix(1);
  while (target.starts_with("../")) {
    target.remove_prefix(3);
    // Dropping the trailing slash lets rfind() find the one before it: "a/b/" becomes "a/b", then
    // "a/". A "../" too many leaves the path at the root.
    if (!path.empty()) path.pop_back();
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  }
  return path + std::string(target);
}

}  // namespace

std::map<std::string, std::string> relationshipTargets(OfficeXml& xml, std::string_view base) {
  std::map<std::string, std::string> targets;
  while (xml.next()) {
    if (xml.event() != XmlEvent::Start || !xml.is(kRelationshipsNamespace, "Relationship"))
      continue;
    // A missing TargetMode means Internal; other targets lie outside the archive and have no path
    // in it.
    if (xml.attribute("", "TargetMode").value_or("Internal") != "Internal") continue;
    const std::string type = xml.attribute("", "Type").value_or("");
    const std::string target = xml.attribute("", "Target").value_or("");
    // The key is what follows the type's last slash, or the whole type without one; emplace()
    // keeps the first target of a key.
    if (targets.size() < kMaxOfficeStyles && !target.empty())
      targets.emplace(type.substr(type.rfind('/') + 1), resolved(base, target));
  }
  return targets;
}

void appendMetadataField(std::string& field, std::string_view value) {
  // An element's text may arrive in several events, so the limit covers the sum: with 1000 bytes
  // held, 24 more fit.
  if (field.size() < kFieldLimit) field.append(value.substr(0, kFieldLimit - field.size()));
}

void addAuthors(BookDescription& description, std::string_view field) {
  while (!field.empty()) {
    // Without a semicolon the name runs to the end. "A; B" gives "A", then " B" trimmed to "B";
    // empty names between semicolons are dropped.
    const std::size_t end = std::min(field.find(';'), field.size());
    const std::string_view name = trimmed(field.substr(0, end));
    if (!name.empty()) description.authors.push_back({{}, {}, {}, std::string(name)});
    field.remove_prefix(std::min(end + 1, field.size()));
  }
}

}  // namespace vexo::tools
