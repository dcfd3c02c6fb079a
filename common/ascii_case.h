// ASCII letters in small case, for names that are matched without regard to case (file name
// endings, encoding names). Other bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace vexo::common {

inline std::string asciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vexo::common
