/*
 * Takes a book from an input file to planned entries in a library, in two stages. convert does the
 * slow work on scratch files of its own and keeps failures in its result; plan then takes one book
 * at a time, rethrows cut and compression failures, moves the streams into the run's shared file
 * and hands the entries to library_. known_ links the books: the constructor fills it from the
 * stored library and each successful plan adds to it. duplicateOf therefore belongs between
 * convert and plan, since a planned book would match itself.
 */
#include "tools/book_addition.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/cp1251.h"
#include "common/path_kinds.h"
#include "tools/device_text/book_metadata.h"
#include "tools/device_text/layout_marks.h"
#include "tools/files/output_file.h"
#include "tools/library/book_parts.h"
#include "tools/library/library_books.h"

namespace vexo::tools {
namespace {

// Copies and comparisons go through the text in pieces of at most 1 MiB, so a long book is not
// read in one go.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// The imported text, read from its start or at an offset. A read that fails is an error, never
// taken for the end of the text, which would make a different text or different parts.
class TextFile {
 public:
  explicit TextFile(const std::filesystem::path& path)
      : path_(path), descriptor_(common::openRegularFile(path)) {}
  ~TextFile() { ::close(descriptor_); }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Fills `bytes` with the next bytes of the text, which must hold that many.
  void read(std::string& bytes) const {
    // read may return fewer bytes than asked for, so the loop goes on until the buffer is full; an
    // early end of file is an error here, unlike in range.
    for (std::size_t got = 0; got < bytes.size();) {
      const ssize_t count = ::read(descriptor_, bytes.data() + got, bytes.size() - got);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        throw std::runtime_error("cannot read " + path_.string() + ": " +
                                 (count < 0 ? std::strerror(errno) : "it became shorter"));
      }
      got += static_cast<std::size_t>(count);
    }
  }

  // Up to `length` bytes from `offset`, fewer only where the text ends.
  std::string range(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
      // pread leaves the descriptor's own position alone, so calls to range neither depend on nor
      // disturb the sequential read.
      const ssize_t count =
          ::pread(descriptor_, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0)
        throw std::runtime_error("cannot read " + path_.string() + ": " + std::strerror(errno));
      if (count == 0) break;
      got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  std::filesystem::path path_;
  int descriptor_;
};

// Bytes [from, to) of the text, then `ending`, as the whole of `out`.
void writeSlice(const TextFile& text, std::uint64_t from, std::uint64_t to,
                const std::string& ending, const std::filesystem::path& out) {
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  for (std::uint64_t at = from; at < to;) {
    const std::string bytes =
        text.range(at, static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, to - at)));
    // An empty piece would leave `at` where it is and the loop would not end, so a text shorter
    // than its cuts say is an error.
    if (bytes.empty()) throw std::runtime_error("the book's text ends before its parts do");
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    at += bytes.size();
  }
  file.write(ending.data(), static_cast<std::streamsize>(ending.size()));
  // Closed before the state is tested, because the last buffered bytes are written out here and a
  // full disk may show only now.
  file.close();
  if (!file) throw std::runtime_error("cannot write the temporary file " + out.string());
}

// The id is `base` or one of its parts' ids ("base.3").
bool isIdOrPartOf(std::string_view id, std::string_view base) {
  if (id == base) return true;
  // At least one character must follow the dot. With the base "voyna", "voyna.3" goes on to the
  // digit check, while "voyna." and "voyna2" are refused here.
  if (id.size() <= base.size() + 1 || id.substr(0, base.size()) != base || id[base.size()] != '.')
    return false;
  return std::all_of(id.begin() + static_cast<std::ptrdiff_t>(base.size()) + 1, id.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string quoted(const std::string& id) { return "'" + common::utf8FromCp1251(id) + "'"; }

}  // namespace

BookAddition::BookAddition(const std::filesystem::path& library, AddSettings settings,
                           StoredTextReader readStored)
    : settings_(std::move(settings)),
      readStored_(std::move(readStored)),
      library_(LibraryUpdate::of(library, settings_.containerTarget)),
      streamsFile_(scratch_.file("streams")) {
  const LineSettings& lineSetting = settings_.lineSetting;
  if (lineSetting.layout == TextLayout::Set && lineSetting.hyphenate) hyphenator_.emplace();
  // The texts to compare with are those of the library as the update read it under its lock.
  const std::vector<LibraryBook>& books = library_.stored().books();
  for (const ShelvedBook& shelved : shelvedBooks(books)) {
    // Each shelved book becomes one KnownText, its parts as pieces in order, so a split book
    // compares as a single text.
    KnownText known{0, {}, ""};
    bool readable = true;
    for (std::size_t k = 0; k < shelved.count; ++k) {
      const LibraryBook& book = books[shelved.first + k];
      const std::optional<std::uint32_t> size = announcedTextSize(book);
      // Each part but the last ends with a continuation line that is not in the book's own text;
      // its length is taken off what counts. Part k + 1 of the book is the one at index k.
      const std::uint64_t ending =
          k + 1 < shelved.count
              ? continuationOf(static_cast<std::int32_t>(k + 1), shelved.split->count).size()
              : 0;
      if (!size || book.dataCutOff || *size < ending) {
        readable = false;
        break;
      }
      known.pieces.push_back({book.container, book.dataOffset, *size - ending});
      known.size += *size - ending;
    }
    // One unusable part drops the whole book from known_, so it is not offered as a duplicate; the
    // addition itself goes on.
    if (!readable) continue;
    const LibraryBook& first = books[shelved.first];
    known.name = shelved.split ? "book " + std::to_string(first.number) + " (id " +
                                     common::utf8FromCp1251(shelved.split->base) + ", in " +
                                     std::to_string(shelved.count) + " parts)"
                               : "book " + std::to_string(first.number) + " (id " +
                                     common::utf8FromCp1251(first.id) + ")";
    known_.push_back(std::move(known));
  }
}

ConversionFiles BookAddition::conversionFiles() {
  // A new number for each call keeps the sets of files apart, so that conversions running together
  // do not write over each other. The counter is a plain int, hence the rule against calling this
  // during conversions.
  const std::string set = std::to_string(conversionFileSets_++);
  return {scratch_.file("text-" + set), scratch_.file("part-" + set),
          scratch_.file("streams-" + set)};
}

// Works in three stages, import, cuts and compression, each with its own exception pointer. A
// failing stage returns at once, so the later fields stay as they were built and must not be used
// before the failure is looked at.
ConvertedBook BookAddition::convert(const std::filesystem::path& path, ConversionFiles files,
                                    const std::function<void()>& stopIfAsked) const {
  ConvertedBook converted;
  converted.files = std::move(files);
  const ConversionFiles& own = converted.files;
  const auto recordingInto = [&stopIfAsked](ProgressSteps& steps) -> ProgressCallback {
    return [&steps, &stopIfAsked](std::string_view what, std::uint64_t done, std::uint64_t total) {
      // Asked before the step is recorded, so a throw leaves this report out of the steps.
      stopIfAsked();
      steps.add(what, done, total);
    };
  };
  try {
    converted.book =
        importBook(path, settings_.text, own.text, recordingInto(converted.importSteps),
                   settings_.lineSetting, hyphenator_ ? &*hyphenator_ : nullptr);
  } catch (...) {
    converted.importFailure = std::current_exception();
    return converted;
  }
  const ImportedBook& book = converted.book;
  try {
    // A text that fits the limit leaves cuts empty, which from here on means one book in one
    // stream.
    if (settings_.partLimit && book.textSize > *settings_.partLimit) {
      const TextFile text(own.text);
      converted.cuts = partCuts(
          [&text](std::uint64_t offset, std::size_t length) { return text.range(offset, length); },
          book.textSize, book.chapterStarts, *settings_.partLimit, longestContinuation());
    }
  } catch (...) {
    converted.cutFailure = std::current_exception();
    return converted;
  }
  const std::size_t partCount = converted.cuts.size() + 1;
  // Too many parts are not worth compressing. The result then has no streams, and planParts
  // refuses it by the same test before adoptStreams would look for the last one.
  if (partCount > static_cast<std::size_t>(kMostParts)) return converted;
  const ProgressCallback compression = recordingInto(converted.compressionSteps);
  try {
    // The streams are appended one after another, so anything left under this name would come
    // before the first of them.
    std::filesystem::remove(own.streams);
    if (converted.cuts.empty()) {
      converted.streams.push_back(appendCompressedStream(own.text, own.streams, compression));
      return converted;
    }
    const TextFile text(own.text);
    const auto count = static_cast<std::int32_t>(partCount);
    for (std::int32_t number = 1; number <= count; ++number) {
      // The cuts are the inner borders of the parts: cuts at 100 and 250 in a text of 400 bytes
      // give [0, 100), [100, 250) and [250, 400).
      const std::uint64_t from =
          number == 1 ? 0 : converted.cuts[static_cast<std::size_t>(number - 2)];
      const std::uint64_t to =
          number == count ? book.textSize : converted.cuts[static_cast<std::size_t>(number - 1)];
      writeSlice(text, from, to, number < count ? continuationOf(number, count) : "", own.part);
      converted.streams.push_back(appendCompressedStream(own.part, own.streams, compression));
    }
  } catch (...) {
    converted.compressionFailure = std::current_exception();
  }
  return converted;
}

// Compares the two texts as streams. Each decoded piece is stripped of marks, as much imported
// text is read to match it, and the equal-length fronts are compared and dropped. What is left
// over on either side waits for the next round, since the two sides yield bytes at different
// rates.
bool BookAddition::sameText(const KnownText& known, const std::filesystem::path& textFile,
                            std::uint64_t textSize) const {
  const TextFile text(textFile);
  std::uint64_t importedLeft = textSize;
  LayoutMarkStripper storedMarks;
  LayoutMarkStripper importedMarks;
  std::string stored;
  std::string imported;
  std::string read;
  bool same = true;
  // Compares what both sides have, keeping what one has beyond the other.
  const auto compareHeld = [&] {
    const std::size_t common = std::min(stored.size(), imported.size());
    // A mismatch sticks: once same is false, no later round can set it again.
    same = same && stored.compare(0, common, imported, 0, common) == 0;
    stored.erase(0, common);
    imported.erase(0, common);
  };
  const auto readImported = [&](std::size_t wanted) {
    // Stripping marks can make a chunk shorter, so reading goes on until enough unmarked bytes are
    // held or the text is used up. The stripper is finished once, right after the last chunk.
    while (imported.size() < wanted && importedLeft > 0) {
      read.resize(static_cast<std::size_t>(std::min<std::uint64_t>(importedLeft, kCopyChunk)));
      text.read(read);
      importedLeft -= read.size();
      importedMarks.strip(read, imported);
      if (importedLeft == 0) importedMarks.finish(imported);
    }
  };
  for (const StoredPiece& piece : known.pieces) {
    std::uint64_t left = piece.keep;
    readStored_(piece.file, piece.offset, [&](std::string_view decoded) {
      // The sink has no way to tell the reader to stop, so after a mismatch the remaining pieces
      // are passed over.
      if (!same) return;
      // Cuts the stream off after the bytes that belong to the book, which drops a continuation
      // line. With 1000 bytes to keep and pieces of 600 and 500, the second is cut to 400.
      decoded = decoded.substr(
          0, static_cast<std::size_t>(std::min<std::uint64_t>(left, decoded.size())));
      left -= decoded.size();
      storedMarks.strip(decoded, stored);
      readImported(stored.size());
      compareHeld();
    });
    // Bytes still due mean that the stream held less text than expected, which counts as
    // different.
    if (!same || left != 0) return false;
  }
  storedMarks.finish(stored);
  // Asks for all that remains of the imported text, so that one which merely begins like the
  // stored text leaves bytes over and fails the last test.
  readImported(SIZE_MAX);
  compareHeld();
  return same && stored.empty() && imported.empty();
}

std::optional<std::string> BookAddition::duplicateOf(const ConvertedBook& converted) const {
  if (settings_.replace || !settings_.id.empty()) return std::nullopt;
  const ImportedBook& book = converted.book;
  // A mark adds at most three bytes to a line, and every line holds a byte of text.
  const std::uint64_t shortest = book.unmarkedSize;
  // known.size counts any marks stored with the text, unmarkedSize does not, so equal texts may
  // differ in size. For 1000 unmarked bytes, stored texts of 1000 to 4000 bytes are decoded and
  // the rest are skipped.
  const std::uint64_t longest = 4 * book.unmarkedSize;
  for (const KnownText& known : known_) {
    if (known.size >= shortest && known.size <= longest &&
        sameText(known, converted.files.text, book.textSize))
      return known.name;
  }
  return std::nullopt;
}

std::vector<StoredStream> BookAddition::adoptStreams(const ConvertedBook& converted,
                                                     const ProgressCallback& progress) {
  // The recorded steps are told before the failure is rethrown, so the progress made up to it is
  // still reported.
  converted.compressionSteps.tell(progress);
  if (converted.compressionFailure) std::rethrow_exception(converted.compressionFailure);
  // The streams lie one behind another, so the end of the last one is the length to copy. There is
  // at least one when the compression was run and did not fail.
  const StoredStream& last = converted.streams.back();
  const std::uint64_t length = last.offset + last.size;
  const TextFile streams(converted.files.streams);
  OutputFile out(streamsFile_, "ab");
  const std::uint64_t base = out.position();
  for (std::uint64_t at = 0; at < length;) {
    const std::string bytes = streams.range(
        at, static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, length - at)));
    if (bytes.empty())
      throw std::runtime_error("cannot read " + converted.files.streams.string() +
                               ": it became shorter");
    out.write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    at += bytes.size();
  }
  out.close();
  std::vector<StoredStream> adopted = converted.streams;
  // The offsets counted from the start of the conversion's own file. Appended at 5000, streams at
  // 0 and 1200 are now at 5000 and 6200.
  for (StoredStream& stream : adopted) stream.offset += base;
  return adopted;
}

// Also true when only parts of the id exist: with "voyna.1" in the library, "voyna" is taken
// although no book bears it.
bool BookAddition::idOrBaseTaken(const std::string& id) const {
  for (std::int32_t n = 1; n <= library_.bookCount(); ++n) {
    if (isIdOrPartOf(library_.bookNumber(n)->id, id)) return true;
  }
  return false;
}

std::string BookAddition::idFor(const ImportedBook& book, std::int32_t parts) const {
  const std::string slug = idSlugOf(book.caption.title);
  if (parts == 1) {
    // When replacing, a title whose id is already there keeps that id, so that the new book takes
    // the old one's place instead of getting a number.
    if (settings_.replace && library_.find(slug)) return slug;
    return uniqueId(slug,
                    [this](const std::string& candidate) { return idOrBaseTaken(candidate); });
  }
  const std::size_t longest = longestBaseFor(parts);
  const std::string base = slug.substr(0, longest);
  // A free base is used as it is, and so is a taken one when replacing, since planParts removes
  // the books under it first.
  if (settings_.replace || !idOrBaseTaken(base)) return base;
  for (unsigned n = 2;; ++n) {
    const std::string suffix = std::to_string(n);
    // The number takes the place of the last characters when the base is full. With a longest base
    // of 8, "voynaimi" becomes "voynaim2", then "voynai10" at ten; a short "mir" simply becomes
    // "mir2". The min keeps the unsigned subtraction from wrapping.
    const std::string candidate =
        base.substr(0, longest - std::min(longest, suffix.size())) + suffix;
    if (!idOrBaseTaken(candidate)) return candidate;
  }
}

std::vector<PlannedBook> BookAddition::plan(const ConvertedBook& converted, const std::string& name,
                                            const ProgressCallback& progress) {
  // Only the cut failure is rethrown here and the compression failure in adoptStreams.
  // importFailure is not looked at, so a caller must deal with it before planning.
  if (converted.cutFailure) std::rethrow_exception(converted.cutFailure);
  const ImportedBook& book = converted.book;
  std::vector<PlannedBook> planned;
  if (!converted.cuts.empty()) {
    planParts(converted, name, progress, planned);
    return planned;
  }
  PreparedBook prepared;
  const std::array<std::string, 4> defaults = informationLines(book.caption);
  for (std::size_t k = 0; k < defaults.size(); ++k) {
    prepared.entry.lines[k] = settings_.lines[k].value_or(defaults[k]);
  }
  prepared.entry.id = settings_.id.empty() ? idFor(book, 1) : settings_.id;
  // The base id of a split book names the whole of it to every command, so a book of its own
  // under that id would hide it.
  const std::string id = prepared.entry.id;
  // Catches the id that exists only as a base of parts. A book with exactly this id is left to
  // library_.add, which is told whether it may replace.
  if (!settings_.replace && !library_.find(id) && idOrBaseTaken(id)) {
    throw LibraryError("the library already holds a book in parts with the id " + quoted(id) +
                       "; give --replace to replace it, or another --id");
  }
  const StoredStream stream = adoptStreams(converted, progress).front();
  prepared.streamFile = streamsFile_;
  prepared.streamOffset = stream.offset;
  prepared.streamSize = stream.size;
  planned.push_back({prepared.entry.lines, book.textSize, stream.size, book.setting});
  library_.planAllOrNone([&] {
    // A book stored as parts before gives way to the whole book.
    if (settings_.replace) {
      // Counts down so that a removal cannot shift the books still to be visited. The book with
      // the very same id is passed over, as add replaces it in place.
      for (std::int32_t n = library_.bookCount(); n >= 1; --n) {
        const BookPlace place = *library_.bookNumber(n);
        if (place.id != id && isIdOrPartOf(place.id, id)) library_.remove(place);
      }
    }
    library_.add(std::move(prepared), settings_.replace);
  });
  // Recorded only once the planning went through, so a book that was refused does not count as a
  // duplicate of a later one. The stream has no continuation line, so all of its text is kept.
  known_.push_back({book.textSize, {{streamsFile_, stream.offset, book.textSize}}, name});
  return planned;
}

void BookAddition::planParts(const ConvertedBook& converted, const std::string& name,
                             const ProgressCallback& progress, std::vector<PlannedBook>& planned) {
  const ImportedBook& book = converted.book;
  const std::vector<std::uint64_t>& cuts = converted.cuts;
  const std::size_t partCount = cuts.size() + 1;
  if (partCount > static_cast<std::size_t>(kMostParts)) {
    throw LibraryError("the book would be " + std::to_string(partCount) + " parts, more than " +
                       std::to_string(kMostParts) + "; give a larger --split");
  }
  const auto count = static_cast<std::int32_t>(partCount);
  // A given id is shortened too, so that the part ids made from it still fit.
  const std::string base =
      settings_.id.empty() ? idFor(book, count) : settings_.id.substr(0, longestBaseFor(count));
  // An id made by idFor is already free unless replacing, so this stops a given one.
  if (!settings_.replace && idOrBaseTaken(base)) {
    throw LibraryError("the library already holds a book with the id " + quoted(base) +
                       " or parts of one; give --replace to replace it, or another --id");
  }
  std::array<std::string, 4> lines = informationLines(book.caption);
  for (std::size_t k = 0; k < lines.size(); ++k) lines[k] = settings_.lines[k].value_or(lines[k]);

  const std::vector<StoredStream> streams = adoptStreams(converted, progress);
  std::vector<PreparedBook> parts;
  KnownText known{book.textSize, {}, name};
  for (std::int32_t number = 1; number <= count; ++number) {
    const std::uint64_t from = number == 1 ? 0 : cuts[static_cast<std::size_t>(number - 2)];
    const std::uint64_t to =
        number == count ? book.textSize : cuts[static_cast<std::size_t>(number - 1)];
    const std::string ending = number < count ? continuationOf(number, count) : "";
    const StoredStream& stream = streams[static_cast<std::size_t>(number - 1)];
    PreparedBook part;
    part.entry.id = partId(base, number);
    part.entry.lines = lines;
    // The parts share their first three lines; the fourth is made for each part from its number
    // and the count.
    part.entry.lines[3] = partInfoLine(lines[3], number, count);
    part.streamFile = streamsFile_;
    part.streamOffset = stream.offset;
    part.streamSize = stream.size;
    // The planned size includes the continuation line because the device text of the part holds
    // it; the known piece below leaves it out, so that the pieces add up to book.textSize.
    planned.push_back({part.entry.lines, to - from + ending.size(), stream.size,
                       number == 1 ? book.setting : std::nullopt});
    known.pieces.push_back({streamsFile_, stream.offset, to - from});
    parts.push_back(std::move(part));
  }
  library_.planAllOrNone([&] {
    if (settings_.replace) {
      for (std::int32_t n = library_.bookCount(); n >= 1; --n) {
        const BookPlace place = *library_.bookNumber(n);
        // The base may be a shortened form of the given id, and a whole book stored under the full
        // id would not match it, so that id is checked as well.
        if (isIdOrPartOf(place.id, base) || (!settings_.id.empty() && place.id == settings_.id))
          library_.remove(place);
      }
    }
    // The books to be replaced are gone by now, so each part goes in as a new book.
    for (PreparedBook& part : parts) library_.add(std::move(part), false);
    // The reader's next key walks the library in order: the parts must stand together.
    const std::int32_t first = library_.find(partId(base, 1))->number;
    for (std::int32_t number = 2; number <= count; ++number) {
      // With part 1 at number 7, part 3 must be at 9. A throw here leaves planAllOrNone, which
      // takes back the parts and the removals together.
      if (library_.find(partId(base, number))->number != first + number - 1) {
        throw LibraryError("the library has no room for the " + std::to_string(count) +
                           " parts of the book one after another; remove books with vexobook "
                           "remove, or start another library folder");
      }
    }
  });
  known_.push_back(std::move(known));
}

}  // namespace vexo::tools
