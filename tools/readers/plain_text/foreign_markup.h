// A file that looks like a text but is plainly the source of a document in a format the book
// tool does not read: stored as a text, its markup would fill the pages. Told by how such files
// begin, and only when they leave no doubt, so that a text about markup is still a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexo::tools {

struct ForeignMarkup {
  std::string what;  // "a LaTeX source"
  std::string next;  // what the user can do: "convert it to EPUB first (pandoc ...)"
};

// Of a file's first bytes (its first KiB), in an encoding ASCII is part of.
std::optional<ForeignMarkup> foreignMarkupOf(std::string_view start);

}  // namespace vexo::tools
