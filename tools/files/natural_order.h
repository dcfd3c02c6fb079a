// The order people expect a folder's files in: numbers by their value ("Книга 2" before
// "Книга 10") and letters as the user's locale collates them, folder by folder.
#pragma once

#include <filesystem>
#include <vector>

namespace vexo::tools {

// Sorts by the collation of the locale that LC_ALL, LC_COLLATE or LANG names (ICU's root
// collation for C, POSIX or none), comparing the paths a folder name at a time; byte order
// should ICU have no collator.
void sortNaturally(std::vector<std::filesystem::path>& paths);

}  // namespace vexo::tools
