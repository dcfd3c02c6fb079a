// Drives the applet's text pipeline through the simulated device: a stream file in a temporary
// library folder, opened as the reading screen opens a book.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/firmware/firmware.h"
#include "tests/support/temp_folder.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/text_source.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo::test {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

class StreamFixture : public ::testing::Test {
 protected:
  static constexpr std::int32_t kBookFileId = 0x1209;

  ~StreamFixture() override {
    if (streamOpen_) closeStream();
  }

  // Makes `fileBytes` the book container and opens the stream that starts at `dataOffset`.
  void openFile(const std::vector<std::uint8_t>& fileBytes, std::uint32_t dataOffset = 0) {
    if (streamOpen_) closeStream();
    const std::string name = "book" + std::to_string(fileCount_++) + ".lzh";
    writeBytes(folder / name, fileBytes);
    device.mapFile(kBookFileId, folder / name);
    openStream(kBookFileId, dataOffset);
    streamOpen_ = true;
  }

  void openText(const std::vector<std::uint8_t>& text) { openFile(tools::compressBytes(text)); }
  void openText(std::string_view text) { openText(bytesOf(text)); }

  // Restarts the decoder at the stream's first byte, as rewindText does.
  void restartDecoder() {
    rewindStream();
    decodeBegin();
  }

  // Every byte the decoder produces before it reports its end, at most `limit` of them.
  std::vector<std::uint8_t> decodeToEnd(std::size_t limit = SIZE_MAX) {
    std::vector<std::uint8_t> text;
    while (!decodeAtEnd() && text.size() < limit) {
      const std::uint8_t byte = decodeNextByte();
      if (decodeInputExhausted()) break;
      text.push_back(byte);
    }
    return text;
  }

  std::vector<std::uint8_t> decodeFromStart(std::size_t limit = SIZE_MAX) {
    restartDecoder();
    return decodeToEnd(limit);
  }

  TempFolder folder;
  sim::Firmware device{folder.path()};

 private:
  int fileCount_ = 0;
  bool streamOpen_ = false;
};

}  // namespace vexo::test
