// The record list of a book container (storage/book_container.h) as the reader's library scan
// sees it: each record's header and where its data lies, read header by header without loading
// the data, and what follows the last record the scan can read. The one reader of containers on
// the desktop; a property test holds it to the applet's own scan.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vexo::tools {

struct ContainerRecord {
  std::string id;                    // code page 1251
  std::array<std::string, 4> lines;  // code page 1251
  std::uint64_t recordOffset;        // where the record's id begins
  std::uint64_t dataOffset;          // where its stream begins
  std::uint32_t dataSize;
};

enum class ContainerState {
  Missing,        // no file of that name
  NotAFile,       // a FIFO, socket, device or folder, a link to nothing or a loop of links
  NotAContainer,  // a file that does not begin with "VBD1"
  Container,
};

struct ContainerIndex {
  ContainerState state = ContainerState::Missing;
  std::string notAFile;  // for NotAFile, what the name stands for: "a FIFO", ...
  std::vector<ContainerRecord> records;
  std::uint64_t fileSize = 0;
  // Where the scan stops: the end of the last record, or the end of the file when that record's
  // data runs past it. Bytes from here on are invisible to the reader.
  std::uint64_t recordsEnd = 0;
  bool lastDataCutOff = false;  // the last record's data runs past the end of the file

  // True when the scan sees everything in the file, so a record appended at its end is found.
  bool clean() const {
    return state == ContainerState::Missing ||
           (state == ContainerState::Container && !lastDataCutOff && recordsEnd == fileSize);
  }
  // The end of record k: the next record's offset, or recordsEnd for the last one.
  std::uint64_t recordEnd(std::size_t k) const {
    return k + 1 < records.size() ? records[k + 1].recordOffset : recordsEnd;
  }
};

// Throws std::runtime_error, naming the file and the error, when the file exists but cannot be
// opened or a read of it fails: a read error is never taken for the end of the records. Never
// opens what is no regular file.
ContainerIndex readContainerIndex(const std::filesystem::path& path);
// The same of a container's bytes in memory.
ContainerIndex containerIndexOf(std::span<const std::uint8_t> bytes);

}  // namespace vexo::tools
