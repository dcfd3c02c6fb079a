/*
 * Reduces a browser's file name to one plain component, with "book" as the fallback.
 */
#include "serve/upload_name.h"

namespace vexo::serve {

std::string uploadFileName(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string kept;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    kept += c;
  }
  constexpr std::size_t kLongest = 200;
  if (kept.size() > kLongest) {
    // If a two-byte letter fills bytes 199 and 200, the cut moves back to 199 and drops it whole.
    std::size_t end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
    kept.resize(end);
  }
  if (kept.empty() || kept == "." || kept == "..") return "book";
  return kept;
}

}  // namespace vexo::serve
