// Adding books to a library: each is turned into the device's text and compressed, several at
// once when asked (tools/book_batch.h), then one after another given its id and four
// information lines and planned into the library. Nothing is written
// before the commit, so a failure on any book leaves the library as it was. A book whose text is
// already in the library, or was added earlier in the run, is found as a duplicate: the lengths
// in the streams' headers are compared first, and only texts of the same length are decoded.
// A book longer than the part limit is stored as parts (tools/library/book_parts.h), planned all or
// none, and compared with others as the one text its parts join into.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/scratch_folder.h"
#include "tools/book_conversion.h"
#include "tools/book_import.h"
#include "tools/device_text/book_split.h"
#include "tools/library/library_update.h"

namespace vexo::tools {

struct AddSettings {
  ReaderOptions text;
  std::uint64_t containerTarget = kDefaultContainerTarget;
  std::string id;  // code page 1251; empty to make it from the book's title
  // Device text; each line not given is made from what the book says of itself.
  std::array<std::optional<std::string>, 4> lines;
  bool replace = false;  // a book with the same id is replaced where it stands
  // Device text longer than this is stored as parts of at most this many bytes; none: never.
  std::optional<std::uint64_t> partLimit = kAutoPartLimit;
  LineSettings lineSetting;  // set by the tool, hyphenated, unless said otherwise
};

// Decodes the LZHUF stream that begins at `offset` of `file`, handing its text to `sink` in pieces.
using StoredTextReader = std::function<void(const std::filesystem::path& file, std::uint64_t offset,
                                            const std::function<void(std::string_view)>& sink)>;

struct PlannedBook {
  std::array<std::string, 4> lines;
  std::uint64_t textSize;
  std::uint32_t streamSize;
  // What setting the book's lines came to, on its first part; none when the reader breaks them.
  std::optional<SettingFigures> setting;
};

class BookAddition {
 public:
  // A library folder or container file, as LibraryUpdate::of takes it; throws LibraryError as it
  // does.
  // `readStored` decodes the library's streams, to compare texts.
  BookAddition(const std::filesystem::path& library, AddSettings settings,
               StoredTextReader readStored);

  // Scratch files for converting one book at a time, removed with the run's. Not to be called
  // while books are converted.
  ConversionFiles conversionFiles();
  // Turns a book into the device's text, finds where its parts are cut and compresses it, into
  // `files`; what fails is kept in the result, to be told in its turn. Reads nothing of the
  // library and changes nothing here, so that several books may be converted at once on as many
  // threads. `stopIfAsked` is called with every report of progress, and may throw to stop it.
  ConvertedBook convert(const std::filesystem::path& book, ConversionFiles files,
                        const std::function<void()>& stopIfAsked) const;
  // The book that already holds the same text as the one converted ("book 3 (id voyna)", or
  // `name` of a book planned earlier in this run); nullopt when there is none or an id or
  // replacement was asked for.
  std::optional<std::string> duplicateOf(const ConvertedBook& book) const;
  // Gives the converted book its header and its streams, and plans it, as one book or as its
  // parts, all or none, telling the compression's progress; `name` tells of it when a later book
  // duplicates it. Returns what was planned, a part after another. Throws what the conversion
  // met after the import, and LibraryError when a given id is taken or no container has room for
  // all of it.
  std::vector<PlannedBook> plan(const ConvertedBook& book, const std::string& name,
                                const ProgressCallback& progress);
  // Writes every planned book; returns their places, in the order they were planned.
  std::vector<BookPlace> commit() { return library_.commit(); }
  // Called within commit() once the books are going in whole, while Ctrl-C is held back: from
  // then on an interrupted run leaves them added.
  void onGoingIn(const std::function<void()>& hook) {
    library_.onRecorded(hook);
    library_.onReplaced([hook](const std::filesystem::path&) { hook(); });
  }

 private:
  // A stored stream, of which the first `keep` bytes of text belong to the book: all of them,
  // or a part's without its continuation line.
  struct StoredPiece {
    std::filesystem::path file;
    std::uint64_t offset;
    std::uint64_t keep;
  };
  // A text already stored: in the library's containers or in this run's streams file.
  struct KnownText {
    std::uint64_t size;
    std::vector<StoredPiece> pieces;
    std::string name;
  };

  // The id made from the title: free, or with a number in its last places; for a book in
  // `parts` parts, a base id short enough for the part numbers, free as an id and as a base.
  std::string idFor(const ImportedBook& book, std::int32_t parts) const;
  bool idOrBaseTaken(const std::string& id) const;
  // Compared without the line setter's marks: a book stored with its lines set or not is the
  // same book. `textSize` bytes of `text`, marks included.
  bool sameText(const KnownText& known, const std::filesystem::path& text,
                std::uint64_t textSize) const;
  // The converted book's streams, moved to the end of this run's streams file once its
  // compression has been told.
  std::vector<StoredStream> adoptStreams(const ConvertedBook& book,
                                         const ProgressCallback& progress);
  void planParts(const ConvertedBook& book, const std::string& name,
                 const ProgressCallback& progress, std::vector<PlannedBook>& planned);

  AddSettings settings_;
  StoredTextReader readStored_;
  std::vector<KnownText> known_;
  LibraryUpdate library_;
  // Read before any book is converted when lines are hyphenated: the conversions share it, and
  // only read it.
  std::optional<Hyphenator> hyphenator_;
  common::ScratchFolder scratch_;
  std::filesystem::path streamsFile_;
  int conversionFileSets_ = 0;
};

}  // namespace vexo::tools
