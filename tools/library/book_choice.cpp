/*
 * Turns what the user typed for a book into a checked number or a stored id, and words the message
 * for a book that is not found.
 */
#include "tools/library/book_choice.h"

#include <charconv>
#include <stdexcept>

#include "common/cp1251.h"
#include "storage/book_container.h"

namespace vexo::tools {

std::optional<std::int32_t> positiveNumberOf(std::string_view text) {
  std::int32_t number = 0;
  // from_chars stops at the first character that is no digit, so "7a" fails the end check, while
  // "0" and "-3" parse and fall to the lower bound.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
  return number;
}

std::string storedIdOf(std::string_view utf8) {
  const std::optional<std::string> bytes = common::encodeCp1251(utf8);
  if (!bytes) throw std::invalid_argument("id must be valid UTF-8 of characters in code page 1251");
  // Measured after encoding: a Cyrillic letter takes two bytes in UTF-8 but one here.
  if (bytes->size() >= static_cast<std::size_t>(kBookIdSize)) {
    throw std::invalid_argument("id is " + std::to_string(bytes->size()) +
                                " bytes long in code page 1251; at most " +
                                std::to_string(kBookIdSize - 1) + " bytes fit");
  }
  return *bytes;
}

std::string missingBookMessage(const BookChoice& choice, std::string_view library) {
  return choice.number ? "there is no book " + choice.named + " in " + std::string(library)
                       : "no book has the id '" + choice.named + "' in " + std::string(library);
}

}  // namespace vexo::tools
