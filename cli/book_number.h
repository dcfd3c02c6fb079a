// Book numbers as the book commands take them: whole numbers from 1, as `vexobook list` shows.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace vexo::cli {

inline std::optional<std::int32_t> positiveNumberOf(const std::string& text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1) return std::nullopt;
  return number;
}

}  // namespace vexo::cli
