// EPUB books for tests, written with libzip as the common tools write them: the "mimetype" entry
// first and stored, META-INF/container.xml naming the package document, then the package and
// the book's files, deflated. The documents' boilerplate is that of EPUB 2 (XHTML 1.1) and
// EPUB 3 (XHTML5 with the epub namespace).
#pragma once

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexo::test {

struct EpubEntry {
  std::string path;
  std::string contents;
};

inline std::string epubContainerXml(const std::string& packagePath) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
         "  <rootfiles>\n"
         "    <rootfile full-path=\"" +
         packagePath +
         "\" media-type=\"application/oebps-package+xml\"/>\n"
         "  </rootfiles>\n"
         "</container>\n";
}

// An XHTML 1.1 document as EPUB 2 tools write it, linking the book's style sheet.
inline std::string epub2Document(const std::string& title, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
         "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n  <title>" +
         title +
         "</title>\n  <link href=\"stylesheet.css\" rel=\"stylesheet\" type=\"text/css\"/>\n"
         "</head>\n<body>\n" +
         body + "\n</body>\n</html>\n";
}

// An XHTML5 document as EPUB 3 tools write it.
inline std::string epub3Document(const std::string& title, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
         "lang=\"ru\" xml:lang=\"ru\">\n<head>\n  <meta charset=\"utf-8\"/>\n  <title>" +
         title +
         "</title>\n  <link href=\"../Styles/style.css\" rel=\"stylesheet\" type=\"text/css\"/>\n"
         "</head>\n<body>\n" +
         body + "\n</body>\n</html>\n";
}

// Writes the archive. `entries` follow the mimetype entry in their order; the container is one
// of them, so that a test may leave it out or spoil it. Throws std::runtime_error when libzip
// fails.
inline void writeEpub(const std::filesystem::path& path, const std::vector<EpubEntry>& entries) {
  constexpr time_t kWritten = 1577880000;  // 2020-01-01 12:00 UTC
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path.string());
  const auto add = [archive](const std::string& name, const std::string& contents, bool stored) {
    zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
    const zip_int64_t index =
        source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) throw std::runtime_error("cannot add " + name);
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
      throw std::runtime_error("cannot compress " + name);
    // A fixed time, so that the same book makes the same bytes.
    if (zip_file_set_mtime(archive, at, kWritten, 0) != 0)
      throw std::runtime_error("cannot date " + name);
  };
  static const std::string kMimetype = "application/epub+zip";
  try {
    add("mimetype", kMimetype, true);
    for (const EpubEntry& entry : entries) add(entry.path, entry.contents, false);
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vexo::test
