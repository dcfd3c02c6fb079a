// A library's books read on a simulated handheld of their own by the reader's own decoder and
// page window, and its pages drawn as the reader shows them: what the book commands report of a
// book's text is what the handheld would make of it. The handheld keeps its state file in a
// scratch folder, so nothing here writes to the library. A read error, which the handheld would
// take for the end of a file, throws std::runtime_error naming the file and the error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/library_files.h"
#include "common/scratch_folder.h"
#include "sim/firmware/display.h"

namespace vexo::sim {

class Firmware;

// What decoding a stream gave: its length, and whether the stream held all of it.
struct DecodedStream {
  std::uint64_t decoded;
  bool complete;  // false when the stream ran out of input before its announced length
};

struct PageCount {
  std::int32_t pages;
  bool complete;  // false when the stream ran out of input: the pages end early
};

class HandheldBooks {
 public:
  // `containers`: the library's container files, for showPage.
  explicit HandheldBooks(const std::vector<common::NumberedFile>& containers = {});
  ~HandheldBooks();
  HandheldBooks(const HandheldBooks&) = delete;
  HandheldBooks& operator=(const HandheldBooks&) = delete;

  // Decodes the LZHUF stream that begins at `offset` of `file` and hands its text, as stored, to
  // `sink` in pieces.
  DecodedStream decode(const std::filesystem::path& file, std::uint64_t offset,
                       const std::function<void(std::string_view)>& sink);
  // Pages of seven lines of that stream, as the reading screen pages through it with page-down.
  PageCount pageCount(const std::filesystem::path& file, std::uint64_t offset);
  // Runs the reader from a fresh start on the containers: selects book `number` on the library
  // screen, opens it and pages down page - 1 times. The display then shows what the handheld
  // shows.
  const Display& showPage(std::int32_t number, std::int32_t page);

 private:
  void failOnReadError();

  // Declared first, so that it outlives the handheld.
  common::ScratchFolder scratch_;
  std::unique_ptr<Firmware> device_;
};

}  // namespace vexo::sim
