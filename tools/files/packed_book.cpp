#include "tools/files/packed_book.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/ascii_case.h"
#include "tools/files/compressed_file.h"
#include "tools/files/import_error.h"
#include "tools/files/output_file.h"
#include "tools/files/zip_archive.h"

namespace vexo::tools {
namespace {

// Room for a file system's 255 bytes of a name with the scratch folder's own files beside it.
constexpr std::size_t kLongestScratchName = 200;

bool endsWithOneOf(const std::string& name, std::span<const std::string_view> endings) {
  const std::string lowered = common::asciiLowered(name);
  return std::any_of(endings.begin(), endings.end(),
                     [&lowered](std::string_view ending) { return lowered.ends_with(ending); });
}

// Folders and the resource forks some archivers add are no files of the book's.
bool isFileEntry(const ZipEntry& entry) {
  return !entry.name.empty() && entry.name.back() != '/' && !entry.name.starts_with("__MACOSX/");
}

// The book's name within the archive, as a name in the scratch folder: its last part, which an
// archive may give in any length, kept to what the file system takes with its ending.
std::filesystem::path scratchNameOf(const std::string& name) {
  std::string last = std::filesystem::path(name).filename().string();
  if (last.empty() || last == "." || last == "..") last = "book";
  if (last.size() > kLongestScratchName) {
    const std::size_t dot = last.rfind('.');
    const std::string ending =
        dot != std::string::npos && last.size() - dot < 16 ? last.substr(dot) : "";
    last = "book" + ending;
  }
  return last;
}

// "a.fb2, b.fb2, c.txt and 7 more": enough names to know the archive by.
std::string listOf(const std::vector<const ZipEntry*>& entries) {
  constexpr std::size_t kNamed = 5;
  std::string list;
  for (std::size_t i = 0; i < entries.size() && i < kNamed; ++i)
    list += (i > 0 ? ", " : "") + entries[i]->name;
  if (entries.size() > kNamed) list += " and " + std::to_string(entries.size() - kNamed) + " more";
  return list;
}

const ZipEntry& bookEntryOf(const ZipArchive& archive, const BookEndings& endings) {
  std::vector<const ZipEntry*> files;
  std::vector<const ZipEntry*> books;
  std::vector<const ZipEntry*> others;  // books named as no text
  for (const ZipEntry& entry : archive.entries()) {
    if (!isFileEntry(entry)) continue;
    files.push_back(&entry);
    if (!endsWithOneOf(entry.name, endings.books)) continue;
    books.push_back(&entry);
    if (!endsWithOneOf(entry.name, endings.texts)) others.push_back(&entry);
  }
  if (books.size() == 1) return *books.front();
  if (others.size() == 1) return *others.front();
  if (books.empty()) {
    archive.fail("holds no book add reads" + (files.empty() ? "" : ", only " + listOf(files)) +
                 "; unpack it and add the book by itself");
  }
  const std::vector<const ZipEntry*>& several = others.empty() ? books : others;
  archive.fail("holds " + std::to_string(several.size()) + " books (" + listOf(several) +
               "); unpack it and add them, or the folder they are in");
}

}  // namespace

UnpackedBook unpackZippedBook(const std::filesystem::path& archivePath, const BookEndings& endings,
                              const std::filesystem::path& scratchFolder,
                              const ProgressCallback& progress) {
  const ZipArchive archive(archivePath);
  const ZipEntry& entry = bookEntryOf(archive, endings);
  UnpackedBook book{scratchFolder / scratchNameOf(entry.name), entry.name, "a zip archive"};
  const std::unique_ptr<ByteSource> source = archive.open(entry);
  OutputFile out(book.file);
  std::uint64_t unpacked = 0;
  readAll(*source, std::size_t{1} << 16, [&](std::span<const std::uint8_t> bytes) {
    out.write(bytes);
    unpacked += bytes.size();
    if (progress) progress("unpacking", unpacked, entry.size);
  });
  out.close();
  return book;
}

UnpackedBook unpackCompressedBook(const std::filesystem::path& file,
                                  const std::filesystem::path& scratchFolder,
                                  const ProgressCallback& progress) {
  std::string name = file.filename().string();
  for (const std::string_view ending : {".gz", ".bz2", ".xz"}) {
    if (name.size() > ending.size() && endsWithOneOf(name, {&ending, 1})) {
      name.resize(name.size() - ending.size());
      break;
    }
  }
  UnpackedBook book{scratchFolder / scratchNameOf(name), name, ""};
  book.packing = unpackCompressedFile(file, book.file, progress);
  return book;
}

}  // namespace vexo::tools
