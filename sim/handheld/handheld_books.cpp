#include "sim/handheld/handheld_books.h"

#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "screens/key_codes.h"
#include "sim/firmware/firmware.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/page_window.h"
#include "text/text_source.h"

namespace vexo::sim {
namespace {

// The numbered file a stream is decoded from: none of the containers, so they stay mapped.
constexpr std::int32_t kStreamFileId = 0x1301;
constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

HandheldBooks::HandheldBooks(const std::vector<common::NumberedFile>& containers)
    : device_(std::make_unique<Firmware>(scratch_.path())) {
  // The state file is the only one the handheld makes.
  scratch_.file(device_->files().pathOf(kStateFileId).filename().string());
  for (const common::NumberedFile& container : containers) {
    device_->mapFile(container.fileId, container.path);
  }
}

HandheldBooks::~HandheldBooks() = default;

DecodedStream HandheldBooks::decode(const std::filesystem::path& file, std::uint64_t offset,
                                    const std::function<void(std::string_view)>& sink) {
  device_->mapFile(kStreamFileId, file);
  openStream(kStreamFileId, static_cast<std::uint32_t>(offset));
  rewindText();
  DecodedStream stream{0, true};
  std::vector<char> piece(kPieceSize);
  std::size_t held = 0;
  while (!decodeAtEnd()) {
    const std::uint8_t byte = decodeNextByte();
    // Only a 0 can be the nothing that a stream cut short gives.
    if (byte == 0 && decodeInputExhausted()) break;
    piece[held++] = static_cast<char>(byte);
    if (held == kPieceSize) {
      sink({piece.data(), held});
      stream.decoded += held;
      held = 0;
    }
  }
  stream.decoded += held;
  stream.complete = !decodeInputExhausted();
  closeStream();
  failOnReadError();
  if (held > 0) sink({piece.data(), held});
  return stream;
}

PageCount HandheldBooks::pageCount(const std::filesystem::path& file, std::uint64_t offset) {
  device_->mapFile(kStreamFileId, file);
  openStream(kStreamFileId, static_cast<std::uint32_t>(offset));
  rewindText();
  // The first page, then one page down at a time until the reader says the end is on the page.
  PageCount count{1, true};
  for (bool atEnd = advancePage(); !atEnd; atEnd = advancePage()) ++count.pages;
  count.complete = !decodeInputExhausted();
  closeStream();
  failOnReadError();
  return count;
}

const Display& HandheldBooks::showPage(std::int32_t number, std::int32_t page) {
  if (device_->running()) device_->destroy();
  std::error_code ignored;
  std::filesystem::remove(device_->files().pathOf(kStateFileId), ignored);
  device_->launch();
  device_->tick();
  const auto press = [this](std::uint16_t key) {
    device_->pressKey(key, kKeyPressed);
    device_->tick();
  };
  for (std::int32_t k = 1; k < number; ++k) press(KEY_NEXT);
  press(KEY_SELECT);
  for (std::int32_t p = 1; p < page; ++p) press(KEY_5);
  device_->paint();
  failOnReadError();
  return device_->display();
}

void HandheldBooks::failOnReadError() {
  if (const std::optional<FileStore::ReadError> error = device_->files().takeReadError()) {
    throw std::runtime_error("cannot read " + error->path.string() + ": " +
                             std::strerror(error->error));
  }
}

}  // namespace vexo::sim
