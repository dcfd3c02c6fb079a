// Books appended to a container file one at a time, by the book tool's record writer, for the
// tests and benchmarks that need a library of known books: each text compressed whole, the
// container replaced atomically, so a failure leaves it as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "storage/book_container.h"
#include "tests/support/temp_folder.h"
#include "tools/codec/lzhuf_encoder.h"
#include "tools/files/atomic_file.h"
#include "tools/library/container_writer.h"
#include "tools/library/library_update.h"

namespace vexo::test {

// A book ready for a library update, its stream appended to the file `streams`, as the add
// command prepares it.
inline tools::PreparedBook preparedBook(const std::filesystem::path& streams, const std::string& id,
                                        const std::string& text) {
  const std::vector<std::uint8_t> stream =
      tools::compressBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  std::vector<std::uint8_t> bytes = readBytes(streams);
  tools::PreparedBook prepared;
  prepared.entry = {id, {"Line of " + id, "", "", ""}};
  prepared.streamFile = streams;
  prepared.streamOffset = bytes.size();
  prepared.streamSize = static_cast<std::uint32_t>(stream.size());
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  writeBytes(streams, bytes);
  return prepared;
}

struct AddedBook {
  std::uint32_t textSize;    // bytes of device text
  std::uint32_t dataSize;    // bytes of its LZHUF stream
  std::uint32_t dataOffset;  // where the stream begins in the container
};

// The container's bytes, or an empty container's when there is no file. Throws ContainerError
// for a file that is no container.
inline std::vector<std::uint8_t> containerOrEmpty(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (error) throw std::runtime_error("cannot read " + path.string() + ": " + error.message());
    return {std::begin(kContainerMagic), std::end(kContainerMagic)};
  }
  if (!std::filesystem::is_regular_file(path, error)) {
    throw tools::ContainerError(path.string() + " is not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  if (bytes.size() < kContainerMagicSize ||
      !std::equal(std::begin(kContainerMagic), std::end(kContainerMagic), bytes.begin())) {
    throw tools::ContainerError(path.string() +
                                " is not a book container: it does not begin with \"VBD1\"");
  }
  return bytes;
}

// Compresses `text` (device text: code page 1251, CR line ends) and appends the book to the
// container at `path`, creating the container when the file does not exist. Throws
// ContainerError for bad input and std::runtime_error when the file cannot be read or written;
// the container is unchanged then.
inline AddedBook addBook(const std::filesystem::path& path, const tools::BookEntry& entry,
                         std::span<const std::uint8_t> text) {
  constexpr std::uint64_t kLargestOffset = std::numeric_limits<std::uint32_t>::max();
  tools::checkBookEntry(entry);
  if (text.size() > kLargestOffset) throw tools::ContainerError("the book's text exceeds 4 GiB");
  std::vector<std::uint8_t> container = containerOrEmpty(path);
  const std::vector<std::uint8_t> stream = tools::compressBytes(text);
  const std::vector<std::uint8_t> record = tools::bookRecordBytes(entry, stream);
  // The reader addresses its containers with 32-bit offsets.
  if (container.size() + record.size() > kLargestOffset) {
    throw tools::ContainerError("adding the book would make " + path.string() +
                                " larger than 4 GiB");
  }
  const auto dataOffset =
      static_cast<std::uint32_t>(container.size() + record.size() - stream.size());
  container.insert(container.end(), record.begin(), record.end());
  tools::replaceFileAtomically(path, container);
  return {static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(stream.size()),
          dataOffset};
}

}  // namespace vexo::test
