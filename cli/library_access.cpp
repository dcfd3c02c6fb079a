/*
 * Gives access to a library by running the reader's own scan, decoder and page window on the host.
 * The constructor maps the container ids of a simulated device to the given files, and the lookups
 * and stream methods then work through those ids. The reader's code keeps its current book and its
 * open stream in shared state, so a lookup overwrites the result of the one before, and each
 * stream method opens, rewinds, reads and closes before it returns. showPage instead drives the
 * whole reader by key presses.
 */
#include "cli/library_access.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "screens/key_codes.h"
#include "storage/library_scan.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/page_window.h"
#include "text/text_source.h"

namespace vexo::cli {
namespace {

// A field may be filled to its last byte without a terminating zero; strnlen stops at the size, so
// the read stays inside the field.
std::string fieldText(const std::uint8_t* field, std::size_t size) {
  const auto* chars = reinterpret_cast<const char*>(field);
  return std::string(chars, strnlen(chars, size));
}

bool beginsWithContainerMagic(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[kContainerMagicSize] = {};
  in.read(magic, kContainerMagicSize);
  // The count is checked first, so a file that is too short or cannot be opened fails here.
  return in.gcount() == static_cast<std::streamsize>(kContainerMagicSize) &&
         std::memcmp(magic, kContainerMagic, kContainerMagicSize) == 0;
}

// The digit 5 pages down on the reading screen.
constexpr std::uint16_t kPageDownKey = 0x35;

}  // namespace

LibraryAccess::LibraryAccess(const std::filesystem::path& folderOrContainer) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(folderOrContainer, error);
  if (!std::filesystem::exists(status)) {
    throw std::runtime_error(folderOrContainer.string() + " does not exist");
  }
  const bool folder = std::filesystem::is_directory(status);
  if (!folder && !beginsWithContainerMagic(folderOrContainer)) {
    throw std::runtime_error(folderOrContainer.string() +
                             " is not a book container: it does not begin with \"VBD1\"");
  }
  // The handheld's own folder is empty: its state file stays there, and a single container is
  // the first of otherwise empty ids.
  scratch_ = std::make_unique<tools::ScratchFolder>();
  device_ = std::make_unique<sim::Device>(scratch_->path());
  scratch_->file(device_->files().pathOf(sim::kStateFileId).filename().string());
  if (!folder) {
    device_->mapFile(kFirstContainerFileId, folderOrContainer);
    return;
  }
  // Every id of the range is mapped, under the file name the device itself uses for it, so the
  // reader finds the containers in the given folder and not in its scratch one.
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    device_->mapFile(fileId, folderOrContainer / device_->files().pathOf(fileId).filename());
  }
}

LibraryAccess::~LibraryAccess() = default;

// Copies the shared currentBook into a value of its own. It has to be called straight after a
// successful find, before another one replaces the contents; the number is passed in by the
// caller.
LibraryBook LibraryAccess::committedBook(std::int32_t number) const {
  LibraryBook book{};
  book.number = number;
  book.fileId = currentBook.fileId;
  book.container = device_->files().pathOf(currentBook.fileId);
  book.id = fieldText(currentBook.id, kBookIdSize);
  book.lines = {
      fieldText(currentBook.line1, kBookLineSize), fieldText(currentBook.line2, kBookLineSize),
      fieldText(currentBook.line3, kBookLineSize), fieldText(currentBook.line4, kBookLineSize)};
  book.dataOffset = currentBook.dataOffset;
  book.dataSize = currentBook.dataSize;
  return book;
}

std::optional<LibraryBook> LibraryAccess::bookByNumber(std::int32_t number) {
  if (!findBookByIndex(number, true)) return std::nullopt;
  return committedBook(number);
}

std::optional<LibraryBook> LibraryAccess::bookById(std::string_view id) {
  std::uint8_t field[kBookIdSize] = {};
  // An id that would fill the field completely is refused too, so at least one zero from the
  // initialisation always ends it.
  if (id.size() >= static_cast<std::size_t>(kBookIdSize)) return std::nullopt;
  std::memcpy(field, id.data(), id.size());
  const std::int32_t number = findBookById(field);
  // Book numbers start at 1, which leaves 0 to mean that no book has the id.
  if (number == 0) return std::nullopt;
  return committedBook(number);
}

BookText LibraryAccess::text(const LibraryBook& book) {
  openStream(book.fileId, book.dataOffset);
  rewindText();
  BookText text{{}, true};
  while (!decodeAtEnd()) {
    const std::uint8_t byte = decodeNextByte();
    // Running out of input shows only after the attempt to decode, so the byte from that attempt
    // is dropped and the text holds what was decoded before it.
    if (decodeInputExhausted()) break;
    text.bytes += static_cast<char>(byte);
  }
  text.complete = !decodeInputExhausted();
  closeStream();
  return text;
}

StreamCheck LibraryAccess::checkStream(const LibraryBook& book) {
  openStream(book.fileId, book.dataOffset);
  rewindText();
  StreamCheck check{0, true};
  while (!decodeAtEnd()) {
    decodeNextByte();
    // The same order as in text(): the failed attempt is not counted.
    if (decodeInputExhausted()) break;
    ++check.decoded;
  }
  check.complete = !decodeInputExhausted();
  closeStream();
  return check;
}

PageCount LibraryAccess::pageCount(const LibraryBook& book) {
  openStream(book.fileId, book.dataOffset);
  rewindText();
  // The first page, then one page down at a time until the reader says the end is on the page.
  PageCount count{1, true};
  // The count starts at 1 and grows for each page that is not the last. Answers of false, false,
  // true make 3 pages, and a text that fits one page gives true at once and stays at 1.
  for (bool atEnd = advancePage(); !atEnd; atEnd = advancePage()) ++count.pages;
  count.complete = !decodeInputExhausted();
  closeStream();
  return count;
}

const sim::Display& LibraryAccess::showPage(std::int32_t number, std::int32_t page) {
  // A running reader is stopped first and the state file removed after it, so the launch starts
  // without a saved place; the key counts below hold only from that starting point. A missing
  // state file is no error.
  if (device_->running()) device_->destroy();
  std::error_code ignored;
  std::filesystem::remove(device_->files().pathOf(sim::kStateFileId), ignored);
  device_->launch();
  device_->tick();
  // Each key is followed by a tick, so the reader has handled one before the next arrives.
  const auto press = [this](std::uint16_t key) {
    device_->pressKey(key, kKeyPressed);
    device_->tick();
  };
  // The selection starts on book 1 and an opened book on page 1, hence one press fewer than each
  // number: book 3, page 2 takes two KEY_NEXT, one KEY_SELECT and one page down.
  for (std::int32_t k = 1; k < number; ++k) press(KEY_NEXT);
  press(KEY_SELECT);
  for (std::int32_t p = 1; p < page; ++p) press(kPageDownKey);
  device_->paint();
  return device_->display();
}

std::optional<std::uint32_t> LibraryAccess::textSize(const LibraryBook& book) const {
  if (book.dataSize < 4) return std::nullopt;
  std::ifstream in(book.container, std::ios::binary);
  in.seekg(book.dataOffset);
  unsigned char header[4] = {};
  in.read(reinterpret_cast<char*>(header), 4);
  if (in.gcount() != 4) return std::nullopt;
  // The size is stored with its lowest byte first: 10 27 00 00 in hex is 0x2710, or 10000. The top
  // byte is made unsigned before its shift, as shifting it within an int could reach the sign bit.
  return static_cast<std::uint32_t>(header[0] | header[1] << 8 | header[2] << 16) |
         static_cast<std::uint32_t>(header[3]) << 24;
}

bool LibraryAccess::dataCutOff(const LibraryBook& book) const {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(book.container, error);
  // A file whose size cannot be read counts as cut off. The sum is formed in uintmax_t so that a
  // large offset and size do not wrap in a narrower type and pass the test.
  return error || size < std::uintmax_t{book.dataOffset} + book.dataSize;
}

}  // namespace vexo::cli
