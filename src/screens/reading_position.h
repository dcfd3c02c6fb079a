// Where the reading screen stands in the open book.
#pragma once

#include <cstdint>

namespace vexo {

struct ReadingPosition {
  // The line requested at the top of the page, counted from 1 after a rewind.
  std::int32_t topLine;
  // The last fill of the page met the end of the text.
  bool atEnd;
};

extern ReadingPosition readingPosition;

}  // namespace vexo
