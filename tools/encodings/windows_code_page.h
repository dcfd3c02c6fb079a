// The single-byte code pages that documents name by number, as RTF does (\ansicpg1251, a font's
// \cpg1250): the Windows ones, their DOS and Mac relatives. Documents in a code page of two-byte
// characters (932, 936, 949, 950) are not among them.
#pragma once

#include "tools/encodings/text_encoding.h"

namespace vexo::tools {

// The characters of code page `number`, or nullptr when it is none of those known. Filled in
// when first asked for.
const ByteCharacters* windowsCodePageCharacters(int number);

}  // namespace vexo::tools
