// How the book commands name a book: by its number, a whole number from 1 as `vexobook list`
// shows it, or by its id.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace vexo::cli {

inline std::optional<std::int32_t> positiveNumberOf(const std::string& text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
  return number;
}

struct BookChoice {
  std::optional<std::int32_t> number;
  std::string id;  // code page 1251, when the book is named by its id
};

// Takes the values of --number and --id, exactly one of which must be given. Returns -1 with the
// choice filled in; otherwise the exit status, the error printed: 2 for wrong usage, 1 for an id
// that cannot be one.
int chooseBook(const OptionParser& parser, std::string_view command, const std::string& number,
               const std::string& id, BookChoice& choice);

}  // namespace vexo::cli
