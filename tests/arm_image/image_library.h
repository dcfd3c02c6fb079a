// The fixed library the device image tests run on, made with the book tool's own container
// writer: a long Russian novel and a short numbered book in the first container, a middle-sized
// story in a later one (0x120B), none in between.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/container_books.h"
#include "tests/support/library_builder.h"
#include "tests/support/russian_prose.h"

namespace vexo::test {

inline constexpr std::size_t kLongBookBytes = 60000;

inline std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

inline void writeImageLibrary(const std::filesystem::path& folder) {
  const std::filesystem::path first = folder / "1209.vbd";
  // "Роман", "Повесть": code page 1251.
  test::addBook(first, {"novel", {"\xD0\xEE\xEC\xE0\xED", "Long prose", "60000 bytes", "seed 7"}},
                test::generateRussianProse(kLongBookBytes, 7));
  test::addBook(first, {"lines", {"Numbered", "40 lines", "", "end"}}, bytesOf(numberedLines(40)));
  test::addBook(folder / "120b.vbd",
                {"story", {"\xCF\xEE\xE2\xE5\xF1\xF2\xFC", "Short prose", "6000 bytes", "seed 3"}},
                test::generateRussianProse(6000, 3));
}

}  // namespace vexo::test
