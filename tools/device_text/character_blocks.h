// The kinds of characters a text held, named by their Unicode blocks (ICU's names): what a book
// that the font cannot show is written in.
#pragma once

#include <string>
#include <vector>

#include "tools/device_text/device_text.h"

namespace vexo::tools {

// "Greek and Coptic (1520 characters), CJK Unified Ideographs (3 characters)": the blocks of the
// characters, the most frequent first.
std::string describeBlocks(const std::vector<UnmappedCharacter>& characters);

}  // namespace vexo::tools
