// Grey images and PNG files of the display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sim/firmware/display.h"

namespace vexo::sim {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;  // 0 black .. 255 white, row-major
};

// The grey level the desktop shows for each of the display's four colours.
std::uint8_t greyOf(Colour colour);
Image imageOf(const Display& display, int scale = 1);
// The PNG file of the image, in memory.
std::vector<std::uint8_t> pngBytesOf(const Image& image);
// Throws std::runtime_error with the path and the reason when the file cannot be written.
void writePng(const std::filesystem::path& path, const Image& image);
// Throws std::runtime_error when the file is missing or not an 8-bit grey PNG.
Image readPng(const std::filesystem::path& path);

}  // namespace vexo::sim
