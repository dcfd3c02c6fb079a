// The books a command line names: files as given, and folders searched through for the kinds of
// book the tool reads.
#pragma once

#include <filesystem>
#include <vector>

namespace vexo::tools {

// Whether the file's name is one of a book the tool reads: .txt, .text, .fb2, .zip, .epub, .html,
// .htm, .xhtml.
bool isBookFileName(const std::filesystem::path& path);

// Each path that is a folder becomes the book files under it, at any depth, in sorted order; any
// other path stays as it is, in its place.
std::vector<std::filesystem::path> bookFilesOf(const std::vector<std::filesystem::path>& paths);

}  // namespace vexo::tools
