// The name a book dropped on the page is given in the server's scratch folder. add reads a plain
// text's author and title from its file name ("Author - Title.txt") and names the file in its
// messages, so the name is kept, but only as a name: no folder of it, no separator, nothing that
// the folder it goes into could be left by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/files/input_limits.h"

namespace vexo::serve {

// A request carries one book, its name in the address; like a book in a zip archive, it is read
// to at most this many bytes.
inline constexpr std::uint64_t kMaxUploadSize = tools::kMaxUnpackedSize;

// The last component of `name` as a browser sends it, without control characters, at most 200
// bytes, UTF-8 kept whole; "book" when nothing of it is left or it is "." or "..".
std::string uploadFileName(std::string_view name);

}  // namespace vexo::serve
