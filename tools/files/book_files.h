// The books a command line names: files as given, and folders searched through for the kinds of
// book the tool reads.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::tools {

// Whether the file's name is one of a book: its extension, lowercased, is one of `endings`.
bool isBookFileName(const std::filesystem::path& path, std::span<const std::string_view> endings);

// A file in a folder that is no book the tool reads, by its name.
struct SkippedFile {
  std::string name;  // as within the folder named: "scans/page.djvu"
  std::string why;   // "(Word 97: save it as DOCX or RTF first)", "(PNG image data)" or nothing
};

struct BookFiles {
  std::vector<std::filesystem::path> books;
  // Every other file of the folders, in sorted order, so that none is left out in silence.
  std::vector<SkippedFile> skipped;
  // What a folder held that looks like a book, or leads to books, and was not taken, each as
  // "PATH: why".
  std::vector<std::string> passedOver;
};

// Each path that is a folder becomes the book files under it (named with one of `endings`, as
// isBookFileName tells), at any depth, in sorted order, and its other files are named as skipped
// with what libmagic tells of them; any other path stays as it is, in its place: the user named
// it. In a folder a symbolic link is
// followed only to a file within the folder, so that a link to a file of the user's elsewhere
// does not carry it into a library; a link leading out of the folder, and a book's name on what
// is no regular file (a FIFO, a link to nothing), are passed over. Links to folders are not
// followed: within the folder their books are found where they are. Throws std::runtime_error
// naming the folder and the cause when a folder cannot be read.
BookFiles bookFilesOf(const std::vector<std::filesystem::path>& paths,
                      std::span<const std::string_view> endings);

}  // namespace vexo::tools
