/*
 * Sorts a libmagic verdict into families by a chain of tests, where the first match wins, and
 * gives each family a label, a description and advice. foreignFileOf does the sorting;
 * whyPassedOver calls it and falls back on libmagic's own description when there is no match or
 * the match has no brief. No file is opened here: the FileKind passed in is all that is looked at.
 */
#include "tools/files/foreign_file.h"

#include <algorithm>
#include <array>
#include <span>

namespace vexo::tools {
namespace {

// Archives the tool does not open; zip, gzip, bzip2 and xz it does.
constexpr std::array<std::string_view, 14> kArchiveTypes = {
    "application/x-rar",
    "application/vnd.rar",
    "application/x-7z-compressed",
    "application/x-tar",
    "application/zstd",
    "application/x-lzma",
    "application/x-compress",
    "application/x-lzip",
    "application/x-lz4",
    "application/vnd.ms-cab-compressed",
    "application/x-arj",
    "application/x-lzh-compressed",
    "application/x-lha",
    "application/x-iso9660-image",
};

bool isOneOf(const std::string& type, std::span<const std::string_view> types) {
  // Compares whole strings, so a type in another case or with anything appended does not match.
  return std::find(types.begin(), types.end(), type) != types.end();
}

std::string withDescription(std::string_view what, const FileKind& kind) {
  return std::string(what) + " (" + kind.description + ")";
}

}  // namespace

std::optional<ForeignFile> foreignFileOf(const FileKind& kind) {
  const std::string& type = kind.mimeType;
  // Has to come before the "image/" test below, which would otherwise take DjVu for a plain image.
  if (type == "image/vnd.djvu" || type == "image/x-djvu" || type == "image/vnd.djvu+multipage") {
    // nextStep and brief are views, so they must point at text that outlives the result, as string
    // literals do; label and what own theirs.
    return ForeignFile{"DjVu", "a DjVu document: it holds images of pages, not text",
                       "find the book as text, EPUB or FB2, or make a text of it with OCR first",
                       "holds images of pages, not text"};
  }
  if (type == "application/msword" || type == "application/x-ole-storage" ||
      type == "application/vnd.ms-office") {
    return ForeignFile{"Word 97", withDescription("a Word 97 document", kind),
                       "save it as DOCX or RTF first", "save it as DOCX or RTF first"};
  }
  if (type == "application/vnd.ms-htmlhelp" || type == "application/x-chm") {
    return ForeignFile{"CHM", withDescription("a compiled HTML help file", kind),
                       "convert it to EPUB first (calibre's ebook-convert does), or unpack its "
                       "HTML pages (7z x) and add those",
                       "convert it to EPUB first"};
  }
  if (isOneOf(type, kArchiveTypes)) {
    // The label is libmagic's description here, so a list reads "(RAR archive data: unpack it
    // first)".
    return ForeignFile{kind.description, withDescription("an archive add does not open", kind),
                       "unpack it first and add the book inside", "unpack it first"};
  }
  // libmagic names GPG's and PGP's encrypted files only in its description.
  if (type == "application/pgp-encrypted" ||
      kind.description.find("encrypted") != std::string::npos) {
    // Reached only by types the tests above let through: an archive described as encrypted is
    // still told to be unpacked. With an empty description only the MIME type can lead here.
    return ForeignFile{"encrypted", withDescription("encrypted", kind), "decrypt it first",
                       "decrypt it first"};
  }
  if (type.starts_with("image/")) {
    // An empty brief makes whyPassedOver print the description alone.
    return ForeignFile{"image", withDescription("an image, not text", kind),
                       "add the book's text; a scanned page needs OCR first", ""};
  }
  if (type.starts_with("audio/") || type.starts_with("video/")) {
    return ForeignFile{type.starts_with("audio/") ? "audio" : "video",
                       withDescription("a recording, not text", kind),
                       "add the book's text instead", ""};
  }
  return std::nullopt;
}

std::string whyPassedOver(const FileKind& kind) {
  const std::optional<ForeignFile> foreign = foreignFileOf(kind);
  if (foreign && !foreign->brief.empty())
    return "(" + foreign->label + ": " + std::string(foreign->brief) + ")";
  return "(" + kind.description + ")";
}

}  // namespace vexo::tools
