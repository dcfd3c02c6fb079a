// What can be made of a book before its turn in a run, without the library: its device text, where
// its parts are cut, and its compressed streams. The progress it reported and the failure that
// ended it are kept, to be told when its turn comes, in the order one book after another gives.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/book_import.h"
#include "tools/files/byte_source.h"

namespace vexo::tools {

// The scratch files of one book under conversion, its own until its turn is over.
struct ConversionFiles {
  std::filesystem::path text;     // the device text
  std::filesystem::path part;     // the text of the part being compressed
  std::filesystem::path streams;  // the compressed streams, a part after another
};

// One call of a ProgressCallback, kept.
struct ProgressStep {
  std::string what;
  std::uint64_t done;
  std::uint64_t total;
};

// A record of progress, to be told later. Consecutive steps alike are kept once: they show as one.
class ProgressSteps {
 public:
  void add(std::string_view what, std::uint64_t done, std::uint64_t total);
  void tell(const ProgressCallback& progress) const;

 private:
  std::vector<ProgressStep> steps_;
};

struct ConvertedBook {
  ConversionFiles files;
  ProgressSteps importSteps;
  std::exception_ptr importFailure;  // the import's, which leaves the rest undone
  ImportedBook book;
  std::exception_ptr cutFailure;    // reading the text for the places of its parts
  std::vector<std::uint64_t> cuts;  // where each part after the first begins; none: whole
  // The streams of the whole book or of each part, in files.streams. Not made for a book of more
  // parts than a book may have, which planning refuses.
  std::vector<StoredStream> streams;
  ProgressSteps compressionSteps;
  std::exception_ptr compressionFailure;  // after the streams that were made
};

}  // namespace vexo::tools
