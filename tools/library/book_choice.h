// How the book commands name a book: by its number, a whole number from 1 as `vexobook list`
// shows it, or by its id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::tools {

std::optional<std::int32_t> positiveNumberOf(std::string_view text);

// The id as the library stores it: the UTF-8 text in code page 1251, at most 9 bytes. Throws
// std::invalid_argument saying why when it cannot be one.
std::string storedIdOf(std::string_view utf8);

struct BookChoice {
  std::optional<std::int32_t> number;
  std::string id;     // code page 1251, when the book is named by its id
  std::string named;  // the number or the id as the user gave it
};

// "there is no book 7 in DIR", "no book has the id 'x' in DIR".
std::string missingBookMessage(const BookChoice& choice, std::string_view library);

}  // namespace vexo::tools
