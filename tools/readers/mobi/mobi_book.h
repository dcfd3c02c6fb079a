// A Mobipocket book (MOBI, AZW3/KF8, PRC, a Palm DOC .pdb) loaded whole with libmobi, which reads
// it so: its records, the EXTH metadata and the text unpacked from them, a KF8 book's rebuilt
// into its parts. A hybrid book is read by its KF8 part, the newer and fuller one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_text/book_description.h"

namespace vexo::tools {

// A markup document of the rebuilt text: the only one of an old MOBI book, or one of a KF8
// book's parts, named as libmobi names the parts its links lead to ("part00001.html").
struct MobiMarkup {
  std::string path;
  std::string text;  // UTF-8 HTML or XHTML
};

struct MobiMarkupView {
  std::string path;
  std::string_view text;
};

enum class MobiKind {
  Mobi,          // the older Mobipocket format, HTML-like markup in one flow
  Kf8,           // KF8 (AZW3, the newer part of a hybrid MOBI): XHTML parts
  PalmDoc,       // a Palm DOC text: plain text, no markup
  PrintReplica,  // AZW4: a PDF, with a text layer or none
};

class MobiBook {
 public:
  // Throws ImportError naming `name` when the file is no Mobipocket book libmobi reads, is
  // damaged, or is encrypted.
  MobiBook(const std::filesystem::path& path, const std::string& name);
  ~MobiBook();
  MobiBook(const MobiBook&) = delete;
  MobiBook& operator=(const MobiBook&) = delete;

  MobiKind kind() const { return kind_; }
  // The EXTH title, creators and publication year, or the book's full name as its title.
  BookDescription description() const;
  // A KF8 book's parts in reading order, their text held by the book.
  std::vector<MobiMarkupView> markup() const;
  // The text as it is stored, unpacked (PalmDoc, and Mobi's markup, in its own encoding).
  std::string text() const;
  // Whether an older MOBI book's text is in code page 1252 rather than UTF-8.
  bool inCp1252() const;
  // The PDF a Print Replica book holds.
  std::string pdf() const;

 private:
  struct Loaded;  // libmobi's structures, kept out of this header

  std::string name_;
  std::unique_ptr<Loaded> loaded_;
  MobiKind kind_ = MobiKind::Mobi;
};

}  // namespace vexo::tools
