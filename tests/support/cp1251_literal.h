// Russian test texts are written in UTF-8 and turned into the device's code page here.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/cp1251.h"

namespace vexo::test {

inline std::string cp1251(std::string_view utf8) {
  std::optional<std::string> bytes = common::encodeCp1251(utf8);
  if (!bytes) throw std::invalid_argument("no code page 1251 bytes for a test text");
  return *std::move(bytes);
}

}  // namespace vexo::test
