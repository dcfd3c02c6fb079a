// The page's files, built into the program from serve/web/ (serve/EmbedWebAssets.cmake), so that
// the server needs nothing beside itself and no network.
#pragma once

#include <span>
#include <string_view>

namespace vexo::serve {

struct WebAsset {
  std::string_view path;  // "/", "/app.js"
  std::string_view type;  // "text/html; charset=utf-8"
  std::string_view content;
};

std::span<const WebAsset> webAssets();

}  // namespace vexo::serve
