/*
 * Reads the three XML files that describe an EPUB: the container for the package's path, the
 * package for metadata and reading order, and the encryption list for the paths it names. Each is
 * parsed into a libxml tree that lives only during the call, and what is returned is copied out of
 * it into strings. Elements and attributes are matched by local name, so the prefix a book uses
 * does not matter. In the package, the refining metas are collected before the metadata is
 * described, and the manifest is read before the spine, whose entries are only ids into it.
 */
#include "tools/readers/epub/epub_package.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/ascii_case.h"
#include "tools/files/import_error.h"
#include "tools/readers/markup/book_reference.h"
#include "tools/readers/markup/libxml_setup.h"

namespace vexo::tools {
namespace {

// Metadata fields longer than this are cut: they end up on 19-byte lines anyway.
constexpr std::size_t kFieldLimit = 1024;
// calibre's date for "unknown".
constexpr std::string_view kUnknownYear = "0101";

struct DocumentFreer {
  void operator()(xmlDocPtr document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, DocumentFreer>;

// Freeing a parser context does not free the document it produced, so the two have separate owners
// and the document can outlive the context.
struct ContextFreer {
  void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

// The view points into libxml's memory and is valid only while the tree is. A null pointer gives
// an empty view, so callers need no check of their own.
std::string_view text(const xmlChar* value) {
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

XmlDocument parsed(const std::string& bytes, const std::string& what, const std::string& book) {
  initialiseLibxml();
  const std::unique_ptr<xmlParserCtxt, ContextFreer> context(xmlNewParserCtxt());
  if (!context) throw std::runtime_error("cannot start the XML parser");
  // NONET keeps the parser from fetching anything over the network. NOERROR and NOWARNING keep
  // libxml from printing; the error is read from the context below instead. Without the recover
  // option, XML that is not well-formed gives no document at all.
  XmlDocument document(
      xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                        nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!document || !xmlDocGetRootElement(document.get())) {
    // The message belongs to the context, which is still alive here. Libxml ends its messages with
    // a newline, which is cut so that the closing bracket follows on the same line.
    std::string reason = context->lastError.message ? context->lastError.message : "it is empty";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    throw ImportError(book + " is a damaged EPUB book: its " + what +
                      " is not well-formed XML (line " + std::to_string(context->lastError.line) +
                      ": " + reason + ")");
  }
  return document;
}

std::string_view localName(const xmlNode* node) { return text(node->name); }

// The element's attribute of this local name, whatever its namespace ("opf:role", "role").
std::string attribute(const xmlNode* node, std::string_view name) {
  // A missing attribute and an empty one both come back as an empty string, and callers treat them
  // alike. The value may be split over several child nodes, so its text nodes are joined.
  for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
    if (text(attr->name) != name) continue;
    std::string value;
    for (const xmlNode* child = attr->children; child; child = child->next) {
      if (child->type == XML_TEXT_NODE) value += text(child->content);
    }
    return value;
  }
  return {};
}

// The element's own text, spaces tidied; entity references are left out, never expanded.
std::string textOf(const xmlNode* node) {
  std::string raw;
  const std::function<void(const xmlNode*)> collect = [&](const xmlNode* parent) {
    // The limit is tested between nodes, so raw can run past it by the last node's text; the
    // substr below makes the final cut. That cut counts bytes before the spaces are tidied, so the
    // result can be shorter than the limit.
    for (const xmlNode* child = parent->children; child && raw.size() < kFieldLimit;
         child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
        raw += text(child->content);
      } else if (child->type == XML_ELEMENT_NODE) {
        collect(child);
      }
    }
  };
  collect(node);
  std::string tidied;
  bool space = false;
  for (const char c : raw.substr(0, kFieldLimit)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A space is only remembered here and written when another character follows. Leading spaces
      // are dropped because tidied is still empty, and trailing ones because nothing follows: "
      // War \n and Peace " becomes "War and Peace".
      space = !tidied.empty();
      continue;
    }
    if (space) tidied += ' ';
    space = false;
    tidied += c;
  }
  return tidied;
}

// Visits direct children only and accepts a null parent, for which it does nothing. A package
// without a metadata, manifest or spine element therefore passes through the functions below as if
// that element were empty.
void forEachElement(const xmlNode* parent, const std::function<void(const xmlNode*)>& visit) {
  for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) visit(child);
  }
}

const xmlNode* firstChildNamed(const xmlNode* parent, std::string_view name) {
  const xmlNode* found = nullptr;
  forEachElement(parent, [&](const xmlNode* child) {
    if (!found && localName(child) == name) found = child;
  });
  return found;
}

// Every element of this local name in the tree, in document order.
void forEachDescendant(const xmlNode* parent, std::string_view name,
                       const std::function<void(const xmlNode*)>& visit) {
  // An element is visited before its own descendants, which gives document order. The parent
  // passed in is not tested itself.
  forEachElement(parent, [&](const xmlNode* child) {
    if (localName(child) == name) visit(child);
    forEachDescendant(child, name, visit);
  });
}

// EPUB 3's refining metas: for the element with this id, the values of each property.
using Refinements = std::map<std::string, std::multimap<std::string, std::string>>;

Refinements refinementsOf(const xmlNode* metadata) {
  Refinements refinements;
  forEachElement(metadata, [&](const xmlNode* meta) {
    if (localName(meta) != "meta") return;
    std::string refines = attribute(meta, "refines");
    if (refines.empty()) return;
    // The key is the bare id, as the refined element's id attribute has it. A meta with
    // refines="#c1", property "role" and text "aut" is stored as refinements["c1"] with role
    // giving aut.
    if (refines.front() == '#') refines.erase(0, 1);
    refinements[refines].emplace(attribute(meta, "property"), textOf(meta));
  });
  return refinements;
}

std::optional<std::string> refinement(const Refinements& refinements, const std::string& id,
                                      const std::string& property) {
  // An element without an id cannot be refined. The check also keeps it from matching a meta whose
  // refines was a lone "#", which is stored under the empty key.
  if (id.empty()) return std::nullopt;
  const auto element = refinements.find(id);
  if (element == refinements.end()) return std::nullopt;
  const auto value = element->second.find(property);
  if (value == element->second.end()) return std::nullopt;
  return value->second;
}

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    // Without a further space, find gives npos and min turns it into the end of the text. Runs of
    // spaces give no empty words, which matters for file-as values, whose spaces nobody has
    // tidied.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// "Last, First Middle".
AuthorName sortedName(std::string_view name) {
  // The name must hold a comma, which both calls in authorNamed check first. Without one, comma +
  // 1 would wrap to 0 and the whole name would be taken as last name and given names alike.
  const std::size_t comma = name.find(',');
  AuthorName author;
  author.lastName = trimmed(name.substr(0, comma));
  const std::vector<std::string> given = wordsOf(name.substr(comma + 1));
  if (!given.empty()) author.firstName = given.front();
  for (std::size_t i = 1; i < given.size(); ++i) {
    if (!author.middleName.empty()) author.middleName += ' ';
    author.middleName += given[i];
  }
  return author;
}

// Whether a creator names more than one person ("Ильф и Петров") or holds an e-mail address:
// such a name is kept whole, for the author line to take apart.
bool isCompoundName(std::string_view display) {
  // The word joiners carry their spaces, so the "and" inside "Anderson" does not make a name
  // compound.
  for (const std::string_view joiner : {" и ", " and ", " & ", ";", "@"}) {
    if (display.find(joiner) != std::string_view::npos) return true;
  }
  return false;
}

// A creator as the package names it ("Лев Николаевич Толстой") and sorts it ("Толстой, Лев
// Николаевич"): the sorted form splits the name when it is the same name.
AuthorName authorNamed(const std::string& display, const std::string& fileAs) {
  AuthorName author;
  if (isCompoundName(display)) {
    author.nickname = display;
    return author;
  }
  const std::vector<std::string> words = wordsOf(display);
  if (fileAs.find(',') != std::string::npos) {
    const AuthorName sorted = sortedName(fileAs);
    // The sorted form is trusted only if its last name is one of the displayed words; a file-as in
    // another spelling or script falls through to the split below. A last name of two words never
    // matches, since it is compared with single words.
    if (std::find(words.begin(), words.end(), sorted.lastName) != words.end()) return sorted;
  }
  if (display.find(',') != std::string::npos) return sortedName(display);
  // A single word counts as the last name. Otherwise the first word is the first name, the last
  // word the last name, and whatever stands between is joined as the middle name.
  if (words.size() == 1) author.lastName = words.front();
  if (words.size() >= 2) {
    author.firstName = words.front();
    author.lastName = words.back();
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
      if (!author.middleName.empty()) author.middleName += ' ';
      author.middleName += words[i];
    }
  }
  return author;
}

// The date as written, but calibre's 0101 stands for no date.
std::string dateOf(const std::string& date) {
  // When the prefix matches and the size is not 4, there is a fifth character, so date[4] is in
  // range. "0101" and "0101-01-01" become empty, while "01015" stays as it is.
  return date.starts_with(kUnknownYear) && (date.size() == 4 || date[4] == '-') ? std::string()
                                                                                : date;
}

// "2.0" is 2, "1.50" is 1.5.
std::string seriesNumberOf(std::string number) {
  const std::size_t point = number.find('.');
  const bool decimal = std::all_of(number.begin(), number.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  // Only a number with exactly one point is shortened. This returns "10" before its zero could be
  // stripped, and leaves an empty string, "1.2.3" or "2a" unchanged. Past this line the point
  // stops the loop that drops zeros, and ".0" ends up empty and so becomes "0".
  if (!decimal || point == std::string::npos || number.find('.', point + 1) != std::string::npos)
    return number;
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  return number.empty() ? "0" : number;
}

void describeTitle(const xmlNode* metadata, const Refinements& refinements,
                   BookDescription& description) {
  std::string first;
  forEachElement(metadata, [&](const xmlNode* node) {
    if (localName(node) != "title") return;
    const std::string title = textOf(node);
    if (first.empty()) first = title;
    // A title refined as "main" wins wherever it stands. The first title that is not empty serves
    // when none is marked so, as in a book without refinements.
    if (description.title.empty() &&
        refinement(refinements, attribute(node, "id"), "title-type") == "main")
      description.title = title;
  });
  if (description.title.empty()) description.title = first;
}

void describeAuthors(const xmlNode* metadata, const Refinements& refinements,
                     BookDescription& description) {
  std::vector<AuthorName> authors, others;
  forEachElement(metadata, [&](const xmlNode* node) {
    if (localName(node) != "creator") return;
    const std::string id = attribute(node, "id");
    std::string role = attribute(node, "role");
    // The attribute on the creator itself goes first, as EPUB 2 writes it; the refining meta of
    // EPUB 3 is the fallback. The same holds for file-as.
    if (role.empty()) role = refinement(refinements, id, "role").value_or("");
    std::string fileAs = attribute(node, "file-as");
    if (fileAs.empty()) fileAs = refinement(refinements, id, "file-as").value_or("");
    const AuthorName author = authorNamed(textOf(node), fileAs);
    if (author.lastName.empty() && author.firstName.empty() && author.nickname.empty()) return;
    (role.empty() || common::asciiLowered(role) == "aut" ? authors : others).push_back(author);
  });
  // Creators in other roles are used only when no author was found: an illustrator listed beside
  // an author is left out, but a book that names only an editor shows the editor.
  description.authors = authors.empty() ? others : authors;
}

void describeDate(const xmlNode* metadata, BookDescription& description) {
  forEachElement(metadata, [&](const xmlNode* node) {
    if (localName(node) == "meta" && attribute(node, "property") == "dcterms:modified")
      description.modified = textOf(node);
    // The first usable date stays. One that dateOf empties leaves the field open for a later date
    // element, and dates with another event, such as a modification, are passed over.
    if (localName(node) != "date" || !description.date.empty()) return;
    const std::string event = common::asciiLowered(attribute(node, "event"));
    if (event.empty() || event.find("publication") != std::string::npos)
      description.date = dateOf(textOf(node));
  });
}

void describeSeries(const xmlNode* metadata, const Refinements& refinements,
                    BookDescription& description) {
  std::string calibreSeries, calibreIndex;
  bool seriesTyped = false;
  forEachElement(metadata, [&](const xmlNode* node) {
    if (localName(node) != "meta") return;
    const std::string name = attribute(node, "name");
    if (name == "calibre:series") calibreSeries = trimmed(attribute(node, "content"));
    if (name == "calibre:series_index") calibreIndex = trimmed(attribute(node, "content"));
    if (attribute(node, "property") != "belongs-to-collection" || seriesTyped) return;
    const std::string id = attribute(node, "id");
    const std::optional<std::string> type = refinement(refinements, id, "collection-type");
    // The first collection is taken provisionally, and after it only one typed "series" may
    // replace it. With A untyped, B typed "set" and C typed "series", A is taken, B skipped and C
    // kept; seriesTyped then shuts out the rest.
    if (!description.series.empty() && type != "series") return;
    seriesTyped = type == "series";
    description.series = textOf(node);
    description.seriesNumber = refinement(refinements, id, "group-position").value_or("");
  });
  // Calibre's metas count only when no collection gave a name, and its index is dropped when it
  // has no series to belong to.
  if (description.series.empty()) {
    description.series = calibreSeries;
    description.seriesNumber = calibreSeries.empty() ? "" : calibreIndex;
  }
  description.seriesNumber = seriesNumberOf(description.seriesNumber);
}

// The declared media type decides; the file name is consulted only when none is declared. A spine
// item declared as an image is thus left out even if its name ends in .html.
bool isTextDocument(const std::string& mediaType, const std::string& path) {
  const std::string type = common::asciiLowered(mediaType);
  if (type == "application/xhtml+xml" || type == "text/html" || type == "text/x-oeb1-document")
    return true;
  const std::string name = common::asciiLowered(path);
  const bool markupName =
      name.ends_with(".xhtml") || name.ends_with(".html") || name.ends_with(".htm");
  return type.empty() && markupName;
}

}  // namespace

std::string packagePathOf(const std::string& containerXml, const std::string& book) {
  const XmlDocument document = parsed(containerXml, "META-INF/container.xml", book);
  std::string path;
  forEachDescendant(xmlDocGetRootElement(document.get()), "rootfile", [&](const xmlNode* node) {
    const std::string type = attribute(node, "media-type");
    // The first suitable rootfile that has a path wins. An absent media type is accepted, and a
    // rootfile without a full-path leaves the search open for the next one.
    if (path.empty() && (type.empty() || type == "application/oebps-package+xml"))
      path = attribute(node, "full-path");
  });
  const std::optional<BookReference> reference = resolveBookReference("", path);
  if (!reference) {
    throw ImportError(book +
                      " is a damaged EPUB book: its META-INF/container.xml names no package "
                      "document");
  }
  return reference->path;
}

EpubPackage parsePackage(const std::string& packageXml, const std::string& packagePath,
                         const std::string& book) {
  const XmlDocument document = parsed(packageXml, "package document " + packagePath, book);
  const xmlNode* root = xmlDocGetRootElement(document.get());
  EpubPackage package;
  const std::string version = attribute(root, "version");
  package.version = version.empty() ? "2" : version.substr(0, version.find('.'));

  const xmlNode* metadata = firstChildNamed(root, "metadata");
  // Collected in a pass of its own, because a refining meta may stand before or after the element
  // it refines.
  const Refinements refinements = refinementsOf(metadata);
  describeTitle(metadata, refinements, package.description);
  describeAuthors(metadata, refinements, package.description);
  describeDate(metadata, package.description);
  describeSeries(metadata, refinements, package.description);

  struct Item {
    std::string path;
    std::string mediaType;
  };
  std::map<std::string, Item> manifest;
  forEachElement(firstChildNamed(root, "manifest"), [&](const xmlNode* node) {
    if (localName(node) != "item") return;
    const std::optional<BookReference> reference =
        resolveBookReference(packagePath, attribute(node, "href"));
    // The first item with a given id is kept, since emplace does not overwrite. An href that does
    // not resolve leaves its id unknown, and the spine then skips it.
    if (reference)
      manifest.emplace(attribute(node, "id"), Item{reference->path, attribute(node, "media-type")});
  });
  std::set<std::string> listed;
  forEachElement(firstChildNamed(root, "spine"), [&](const xmlNode* node) {
    if (localName(node) != "itemref") return;
    const auto item = manifest.find(attribute(node, "idref"));
    if (item == manifest.end() || !isTextDocument(item->second.mediaType, item->second.path))
      return;
    // The set holds paths, not ids, so a document listed twice, even under two ids, is read once,
    // at its first place. The linear attribute is not looked at, so items marked "no" are read in
    // their place too.
    if (listed.insert(item->second.path).second) package.spine.push_back(item->second.path);
  });
  if (package.spine.empty()) {
    throw ImportError(book + " lists no XHTML document in the spine of its package document " +
                      packagePath + ", so it holds no text to read");
  }
  return package;
}

std::vector<std::string> encryptedPathsOf(const std::string& encryptionXml,
                                          const std::string& book) {
  const XmlDocument document = parsed(encryptionXml, "META-INF/encryption.xml", book);
  std::vector<std::string> paths;
  // The references are found at any depth. Their URIs are resolved with an empty base, as the
  // container's paths are, so they can be compared directly with the package path and the spine.
  forEachDescendant(xmlDocGetRootElement(document.get()), "CipherReference",
                    [&](const xmlNode* node) {
                      const std::optional<BookReference> reference =
                          resolveBookReference("", attribute(node, "URI"));
                      if (reference) paths.push_back(reference->path);
                    });
  return paths;
}

}  // namespace vexo::tools
