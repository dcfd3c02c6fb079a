/*
 * Turns the display into an 8-bit grey image and moves such images to and from PNG through
 * libpng's simplified API. Both writers describe the image with pngImageOf, one encoding to memory
 * and the other to a file, and libpng failures become exceptions carrying its message.
 */
#include "sim/front_ends/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexo::sim {
namespace {

struct FileCloser {
  // unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

png_image pngImageOf(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GRAY;
  return png;
}

}  // namespace

std::uint8_t greyOf(Colour colour) {
  switch (colour) {
    case Colour::Black:
      return 0x00;
    case Colour::DarkGrey:
      return 0x55;
    case Colour::LightGrey:
      return 0xAA;
    case Colour::White:
      return 0xFF;
  }
  return 0xFF;
}

Image imageOf(const Display& display, int scale) {
  Image image{kDisplayWidth * scale, kDisplayHeight * scale, {}};
  image.grey.resize(static_cast<std::size_t>(image.width * image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Integer division repeats each display pixel as a scale by scale block: at scale 2, image
      // columns 4 and 5 both read display column 2.
      image.grey[static_cast<std::size_t>(y * image.width + x)] =
          greyOf(display.at(x / scale, y / scale));
    }
  }
  return image;
}

std::vector<std::uint8_t> pngBytesOf(const Image& image) {
  png_image png = pngImageOf(image);
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and just reports the size needed. The row stride of 0
  // means rows are packed without padding, as in Image::grey.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.grey.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("cannot encode a PNG image: ") + png.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.grey.data(), 0, nullptr)) {
    throw std::runtime_error(std::string("cannot encode a PNG image: ") + png.message);
  }
  // The second call stores the number of bytes really written in size, so the vector is cut to
  // that.
  bytes.resize(size);
  return bytes;
}

void writePng(const std::filesystem::path& path, const Image& image) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file)
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  png_image png = pngImageOf(image);
  if (!png_image_write_to_stdio(&png, file.get(), 0, image.grey.data(), 0, nullptr)) {
    throw std::runtime_error("cannot write " + path.string() + ": " + png.message);
  }
}

Image readPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    throw std::runtime_error("cannot read " + path.string() + ": " + png.message);
  }
  // Set between the two read calls: it selects the format finish_read delivers, one byte per
  // pixel, and PNG_IMAGE_SIZE depends on it.
  png.format = PNG_FORMAT_GRAY;
  Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  image.grey.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.grey.data(), 0, nullptr)) {
    throw std::runtime_error("cannot read " + path.string() + ": " + png.message);
  }
  return image;
}

}  // namespace vexo::sim
