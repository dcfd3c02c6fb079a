// The small XML files that make an archive an EPUB book (EPUB 2 and 3): META-INF/container.xml
// names the package document; the package document (the OPF) holds the metadata, the manifest of
// files and the spine, the order in which the documents are read; META-INF/encryption.xml lists
// the files that are encrypted. Each is parsed whole with libxml2, nothing fetched, no entity
// substituted.
#pragma once

#include <string>
#include <vector>

#include "tools/device_text/book_description.h"

namespace vexo::tools {

struct EpubPackage {
  std::string version;             // "2", "3"
  BookDescription description;     // the title, the authors, the series (EPUB 3's
                                   // belongs-to-collection or calibre's calibre:series), the date
  std::vector<std::string> spine;  // the (X)HTML documents in reading order, as entry names
};

// Each throws ImportError naming `book` when its file is not well-formed XML or lacks what it
// must hold.

// The package document's entry name.
std::string packagePathOf(const std::string& containerXml, const std::string& book);
// `packagePath` is where the package document lies, against which its references resolve.
EpubPackage parsePackage(const std::string& packageXml, const std::string& packagePath,
                         const std::string& book);
// The entry names of the encrypted files.
std::vector<std::string> encryptedPathsOf(const std::string& encryptionXml,
                                          const std::string& book);

}  // namespace vexo::tools
