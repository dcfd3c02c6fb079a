#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/committed_change.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "common/command_report.h"
#include "common/cp1251.h"
#include "common/signal_cleanup.h"
#include "sim/handheld/handheld_books.h"
#include "tools/book_addition.h"
#include "tools/book_batch.h"
#include "tools/device_text/book_metadata.h"
#include "tools/files/book_files.h"
#include "tools/files/input_limits.h"
#include "tools/library/book_choice.h"
#include "tools/library/change_record.h"

namespace vexo::cli {
namespace {

// What the command line asks for.
struct AddRequest {
  std::filesystem::path library;
  std::vector<std::filesystem::path> books;
  std::vector<std::string> passedOver;      // by the folder walks: "PATH: why"
  std::vector<tools::SkippedFile> skipped;  // the folders' files that are no books
  tools::AddSettings settings;
  bool quiet = false;
  bool stopOnError = false;  // the first book that fails ends the run, adding nothing
  unsigned jobs = tools::defaultConversionThreads();
};

// The sizes --container-size takes: at least a book record of some size, and no more than the
// container's 32-bit offsets reach.
constexpr std::uint64_t kSmallestContainerTarget = std::uint64_t{64} << 10;
constexpr std::uint64_t kLargestContainerTarget = 0xFFFFFFFF;
// More threads would only wait for the disk, each holding the memory one book takes.
constexpr unsigned kMostJobs = 256;

// "4194304", "4096K", "4M" or "1G"; nullopt when it is no byte count. A count past 64 bits is
// kept as the largest, which is out of range anyway.
std::optional<std::uint64_t> byteCountOf(const std::string& text) {
  std::uint64_t value = 0;
  // Reading into an unsigned type rejects a minus sign, and end is left at the first character
  // after the digits, where the unit begins.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  if (error != std::errc()) return std::nullopt;
  const std::string unit(end, text.data() + text.size());
  int shift = 0;
  if (unit == "K" || unit == "k") {
    shift = 10;
  } else if (unit == "M" || unit == "m") {
    shift = 20;
  } else if (unit == "G" || unit == "g") {
    shift = 30;
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // Compares before shifting, because the shift would drop high bits. 4M gives 4 << 20 = 4194304;
  // with G, a value above 17179869183 would pass 64 bits and becomes UINT64_MAX, which the
  // callers' range checks refuse.
  return value > (UINT64_MAX >> shift) ? UINT64_MAX : value << shift;
}

// What the folder walks left out, so that a link that led elsewhere is not missed in silence.
void tellPassedOver(const std::vector<std::string>& passedOver, const common::CommandReport& report,
                    bool quiet) {
  if (quiet) return;
  for (const std::string& what : passedOver) report.warn("passed over " + what);
}

// "3 skipped: not a book: scan.djvu (DjVu: holds images of pages, not text), notes.doc (Word 97:
// save it as DOCX or RTF first), cover.png (PNG image data)".
std::string describeSkipped(const std::vector<tools::SkippedFile>& skipped) {
  std::string text = std::to_string(skipped.size()) + " skipped: not a book: ";
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    text += (i > 0 ? ", " : "") + skipped[i].name;
    if (!skipped[i].why.empty()) text += " " + skipped[i].why;
  }
  return text;
}

// ".zip, .gz, ..., .fb2, .txt, ...": the endings add looks for in a folder.
std::string bookEndingsList() {
  std::string list;
  for (const std::string_view ending : tools::bookFileEndings())
    list += (list.empty() ? "" : ", ") + std::string(ending);
  return list;
}

// Fills the request from the arguments. Returns -1 when the books are to be added; otherwise the
// exit status, the error printed.
int parseAddRequest(Arguments arguments, const common::CommandReport& report, AddRequest& request) {
  OptionParser parser(
      report,
      "vexobook add DIR|CONTAINER BOOK... [--id ID] [--line1 T] ... [--line4 T] [--encoding E] "
      "[--reflow auto|on|off] [--paragraphs indent|blank|none] [--layout set|device] "
      "[--hyphenate on|off] [--split auto|SIZE|off] [--replace] "
      "[--stop-on-error] [--jobs N] [-q]",
      "Adds books to a library folder (the reader's containers 1209.vbd to 121d.vbd, filled one\n"
      "after another to about 4 MiB each) or to one container file (a name ending in .vbd).\n"
      "A BOOK is a file or a folder, searched at any depth for the kinds below, taken in natural\n"
      "order (2 before 10, letters as the locale sorts them): plain text (UTF-8 or UTF-16,\n"
      "with or without a byte order mark, or a Cyrillic code page: 1251, KOI8-R, KOI8-U,\n"
      "866, 1125, ISO-8859-5, Mac Cyrillic or 855,\n"
      "told apart by themselves; Latin text in code page 1252 when its accented letters show\n"
      "it; a close guess is named, and --encoding forces another), an FB2 book (.fb2), an EPUB\n"
      "book (.epub), HTML (.html, .htm, .xhtml), RTF (.rtf), a DOCX or ODT document (.docx,\n"
      ".odt), a Mobipocket book: MOBI, AZW, AZW3 (KF8), PRC or a Palm DOC text (.mobi, .azw,\n"
      ".azw3, .azw4, .prc, .pdb), or a PDF with a text layer (.pdf; running heads, feet and page\n"
      "numbers are left out); any of them in a zip archive (.zip) or compressed with gzip, bzip2\n"
      "or xz (.gz, .bz2, .xz). A file is read by what it holds, whatever its name. Other files,\n"
      "markup of other formats, books encrypted with DRM and books with no text are refused\n"
      "saying what they are and what to do; a folder's are listed as skipped.\n"
      "In a folder a symbolic link is followed only to a file within the folder; links that\n"
      "lead out of it or to nothing, and FIFOs or devices, are passed over and named.\n"
      "The text is made for the reader: line ends become CR, hard-wrapped paragraphs are\n"
      "joined, spaces tidied, and characters its font lacks are spelled with ones it has (ё as\n"
      "е, quotes as \", dashes as -, ...); any others are listed and dropped. Notes follow the\n"
      "text under \"Примечания\".\n"
      "Each line is set to the reader's 94 pixels by add itself (--layout set, the default):\n"
      "paragraph by paragraph, the fewest lines, hyphenated where that saves a line, no line\n"
      "ending in a one-letter word or splitting a number; marks the reader does not show end\n"
      "them, and extract leaves them out. --layout device leaves breaking to the reader.\n"
      "An FB2, EPUB, RTF, DOCX, ODT or Mobipocket book's title and author fill the id and the\n"
      "four information lines; a text file's name does (\"Author - Title.txt\"). The options\n"
      "override them; they are given in UTF-8.\n"
      "A book whose text is already in the library or earlier in the run is skipped as a\n"
      "duplicate. A book longer than the --split limit is stored as consecutive books, its parts\n"
      "(ids such as voyna.1, voyna.2; \"часть 2 из 5\" on the fourth line), each but the last\n"
      "ending with a line naming the next; list, remove, extract and verify treat them as one\n"
      "book. A book that cannot be added is reported and the others are added; the run ends\n"
      "with a summary, and the exit status is 1 when any book failed. What is added is written\n"
      "all at once: a run that fails on writing leaves the library as it was.");
  const std::string* id = parser.value("--id", "ID", "the book's id, 1 to 9 bytes (one BOOK only)");
  const std::string* lines[4] = {
      parser.value("--line1", "T", "first information line (default: the title)"),
      parser.value("--line2", "T", "second information line (default: the rest of the title)"),
      parser.value("--line3", "T", "third information line (default: the author)"),
      parser.value("--line4", "T", "fourth information line (default: the series or the date)"),
  };
  const std::string* encoding = parser.value(
      "--encoding", "E",
      "plain text, HTML, FB2 or RTF in this encoding, one of: " + tools::encodingOptionList() +
          " (default: declared or detected)");
  const std::string* reflow =
      parser.value("--reflow", "auto|on|off",
                   "join hard-wrapped lines: when detected (the default), always, never");
  const std::string* paragraphs = parser.value(
      "--paragraphs", "indent|blank|none",
      "show where paragraphs begin: by a first-line indent (the default), an empty line, not at "
      "all; verse and preformatted lines are kept as they are");
  const std::string* layout =
      parser.value("--layout", "set|device",
                   "set each line here (the default), or leave breaking lines to the reader");
  const std::string* hyphenate =
      parser.value("--hyphenate", "on|off",
                   "hyphenate words where that saves a line (the default), or break at spaces "
                   "and hyphens only");
  const bool* replace = parser.flag("--replace", "replace a book that has the same id");
  const bool* stopOnError =
      parser.flag("--stop-on-error", "add nothing when any book fails, and stop at the first");
  const std::string* containerSize =
      parser.value("--container-size", "BYTES",
                   "fill containers to about BYTES: 64K to 4G - 1, 4M by default (K, M, G)");
  const std::string* split = parser.value(
      "--split", "auto|SIZE|off",
      "store a book longer than SIZE bytes of text as parts of at most SIZE (K, M), cut at "
      "chapters, else paragraphs; auto (the default): " +
          std::to_string(tools::kAutoPartLimit >> 10) +
          "K, so page up at a part's end takes the handheld under a second");
  const std::string* jobs = parser.value(
      "--jobs", "N",
      "convert up to N books at once, on as many threads (default: one for each processor the "
      "run may use); what is said and added is the same for any N");
  const bool* quiet = parser.flag("-q", "print nothing but errors");
  const std::vector<std::string>* paths = parser.positionals();
  if (const int status = parser.parse(arguments); status >= 0) return status;
  if (paths->size() < 2)
    return parser.usageError("expected DIR or CONTAINER and at least one BOOK");
  if (!id->empty() && paths->size() > 2)
    return parser.usageError("--id names one book; give one BOOK with it");

  tools::AddSettings& settings = request.settings;
  if (!encoding->empty()) {
    settings.text.encoding = tools::encodingNamed(*encoding);
    if (!settings.text.encoding) {
      return parser.usageError("--encoding takes " + tools::encodingOptionList() + ", not '" +
                               *encoding + "'");
    }
  }
  if (!reflow->empty()) {
    const std::optional<tools::ReflowMode> mode = tools::reflowModeNamed(*reflow);
    if (!mode) return parser.usageError("--reflow takes auto, on or off, not '" + *reflow + "'");
    settings.text.reflow = *mode;
  }
  if (!paragraphs->empty()) {
    const std::optional<tools::ParagraphStyle> style = tools::paragraphStyleNamed(*paragraphs);
    if (!style) {
      return parser.usageError("--paragraphs takes indent, blank or none, not '" + *paragraphs +
                               "'");
    }
    settings.text.paragraphs = *style;
  }
  if (*layout == "device") {
    settings.lineSetting.layout = tools::TextLayout::Device;
  } else if (!layout->empty() && *layout != "set") {
    return parser.usageError("--layout takes set or device, not '" + *layout + "'");
  }
  if (*hyphenate == "off") {
    settings.lineSetting.hyphenate = false;
  } else if (!hyphenate->empty() && *hyphenate != "on") {
    return parser.usageError("--hyphenate takes on or off, not '" + *hyphenate + "'");
  }
  if (!containerSize->empty()) {
    const std::optional<std::uint64_t> bytes = byteCountOf(*containerSize);
    if (!bytes)
      return parser.usageError("--container-size takes a byte count such as 4M, not '" +
                               *containerSize + "'");
    if (*bytes < kSmallestContainerTarget || *bytes > kLargestContainerTarget) {
      return parser.usageError(
          "--container-size takes 64K to 4294967295 bytes (4G - 1, as far as a container's "
          "32-bit offsets reach), not '" +
          *containerSize + "'");
    }
    settings.containerTarget = *bytes;
  }
  if (*split == "off") {
    settings.partLimit.reset();
  } else if (!split->empty() && *split != "auto") {
    const std::optional<std::uint64_t> bytes = byteCountOf(*split);
    if (!bytes || *bytes < tools::kSmallestPartLimit || *bytes > tools::kMaxDeviceTextSize) {
      return parser.usageError("--split takes auto, off or a byte count from " +
                               std::to_string(tools::kSmallestPartLimit) +
                               " to 4G - 1 such as 512K, not '" + *split + "'");
    }
    settings.partLimit = *bytes;
  }
  if (!jobs->empty()) {
    unsigned count = 0;
    const auto [end, error] = std::from_chars(jobs->data(), jobs->data() + jobs->size(), count);
    if (error != std::errc() || end != jobs->data() + jobs->size() || count < 1 ||
        count > kMostJobs) {
      return parser.usageError("--jobs takes a count from 1 to " + std::to_string(kMostJobs) +
                               ", not '" + *jobs + "'");
    }
    request.jobs = count;
  }
  settings.replace = *replace;
  request.quiet = *quiet;
  request.stopOnError = *stopOnError;
  try {
    if (!id->empty()) settings.id = tools::storedIdOf(*id);
    for (std::size_t i = 0; i < 4; ++i) {
      if (lines[i]->empty()) continue;
      const std::string name = "line" + std::to_string(i + 1);
      settings.lines[i] = tools::infoLineOf(name, *lines[i]);
      if (const std::optional<std::string> cutOff = tools::infoLineCutOff(name, *settings.lines[i]);
          cutOff && !*quiet) {
        report.warn(*cutOff);
      }
    }
  } catch (const std::invalid_argument& error) {
    return report.fail(error.what());
  }
  request.library = (*paths)[0];
  try {
    tools::BookFiles found =
        tools::bookFilesOf({paths->begin() + 1, paths->end()}, tools::bookFileEndings());
    request.books = std::move(found.books);
    request.passedOver = std::move(found.passedOver);
    request.skipped = std::move(found.skipped);
  } catch (const std::runtime_error& error) {
    return report.fail(std::string(error.what()) + "; nothing was added");
  }
  if (request.books.empty()) {
    tellPassedOver(request.passedOver, report, request.quiet);
    return report.fail("the folders hold no book add reads (" + bookEndingsList() + ")" +
                       (request.skipped.empty() ? "" : "; " + describeSkipped(request.skipped)));
  }
  if (!id->empty() && request.books.size() > 1)
    return parser.usageError("--id names one book; the folders hold " +
                             std::to_string(request.books.size()));
  return -1;
}

// What the book's import says on stderr: how it was read, and what it lost.
void tellImported(const std::string& subject, const tools::ImportedBook& book,
                  const common::CommandReport& report, Progress& progress, bool quiet) {
  std::string kept;
  if (book.notes > 0)
    kept = ", " + std::to_string(book.notes) + (book.notes == 1 ? " note" : " notes") + " kept";
  progress.note(subject + ": " + book.how + ", " + std::to_string(book.textSize) +
                " bytes of text" + kept);
  if (!book.unmapped.empty() && !quiet) {
    progress.clear();
    report.warn(subject + ": characters the reader cannot show were left out: " +
                tools::describeUnmapped(book.unmapped));
  }
  if (!book.respelled.empty() && !quiet) {
    progress.clear();
    report.warn(subject + ": letters the reader cannot show were spelled with others: " +
                tools::describeRespelled(book.respelled));
  }
}

// Joins the non-empty lines with slashes and converts them to UTF-8: "Title", "", "Author", ""
// becomes "Title / Author".
std::string describeLines(const std::array<std::string, 4>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += " / ";
    text += common::utf8FromCp1251(line);
  }
  return text;
}

// The books written, for a message that must say so when the output cannot: "added "voyna" to
// 1209.vbd as book 3, "mir" to 120a.vbd as book 4".
std::string describeAdded(const std::vector<tools::BookPlace>& places) {
  std::string text;
  for (const tools::BookPlace& place : places) {
    text += (text.empty() ? "added \"" : ", \"") + common::utf8FromCp1251(place.id) + "\" to " +
            place.container.filename().string() + " as book " + std::to_string(place.number);
  }
  return text;
}

// "4,212".
std::string withThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string percentOf(std::uint64_t part, std::uint64_t whole, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f%%", decimals,
                whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// "; 4,212 lines, 6.1% fewer, 22% of lines hyphenated": what setting the lines saved against the
// reader's own breaking.
std::string describeSetting(const std::optional<tools::SettingFigures>& setting) {
  if (!setting) return "";
  const tools::SettingFigures& f = *setting;
  const bool fewer = f.lines <= f.readerLines;
  return "; " + withThousands(f.lines) + (f.lines == 1 ? " line, " : " lines, ") +
         percentOf(fewer ? f.readerLines - f.lines : f.lines - f.readerLines, f.readerLines, 1) +
         (fewer ? " fewer, " : " more, ") + percentOf(f.hyphenated, f.lines, 0) +
         " of lines hyphenated";
}

void printAdded(const std::vector<tools::BookPlace>& places,
                const std::vector<tools::PlannedBook>& added) {
  for (std::size_t i = 0; i < places.size() && i < added.size(); ++i) {
    std::printf("added \"%s\" to %s as book %d: %s; %llu bytes of text, %u compressed%s\n",
                common::utf8FromCp1251(places[i].id).c_str(),
                places[i].container.filename().string().c_str(), places[i].number,
                describeLines(added[i].lines).c_str(),
                static_cast<unsigned long long>(added[i].textSize), added[i].streamSize,
                describeSetting(added[i].setting).c_str());
  }
}

// What a batch came to, book by book.
struct BatchOutcome {
  std::vector<std::string> duplicates;  // "b.txt: the same text as book 2 (id voyna)"
  std::vector<std::string> failures;    // "c.txt: why"
};

void printSummary(std::size_t added, const BatchOutcome& outcome, const AddRequest& request,
                  Progress& progress, const common::CommandReport& report) {
  const std::vector<std::string>& passedOver = request.passedOver;
  const bool quiet = request.quiet;
  progress.clear();
  for (const std::string& failure : outcome.failures) report.warn("failed: " + failure);
  if (quiet) return;
  for (const std::string& duplicate : outcome.duplicates) {
    std::fprintf(stderr, "%s: skipped as a duplicate: %s\n", report.command().c_str(),
                 duplicate.c_str());
  }
  tellPassedOver(passedOver, report, quiet);
  std::printf("%zu added, %zu skipped as duplicates, %zu failed", added, outcome.duplicates.size(),
              outcome.failures.size());
  if (!passedOver.empty()) std::printf(", %zu passed over", passedOver.size());
  std::printf("\n");
  if (!request.skipped.empty()) std::printf("%s\n", describeSkipped(request.skipped).c_str());
}

// Imports, plans and writes every book of the request; a book that fails is reported and
// skipped, unless the request stops on errors.
int addBooks(const AddRequest& request, const common::CommandReport& report) {
  std::string current = request.library.string();
  try {
    sim::HandheldBooks handheld;
    tools::BookAddition addition(
        request.library, request.settings,
        [&handheld](const std::filesystem::path& file, std::uint64_t offset,
                    const std::function<void(std::string_view)>& sink) {
          handheld.decode(file, offset, sink);
        });
    Progress progress(report.command(), request.quiet);
    const std::size_t count = request.books.size();
    // What Ctrl-C leaves: the books are written all at once, at the end. A progress line on the
    // terminal is cleared first.
    static std::string interruptedNotice;
    const std::string lineStart = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
    interruptedNotice =
        lineStart + report.command() + ": interrupted: no book added, the library is as it was\n";
    common::setInterruptionNotice(interruptedNotice.c_str());
    if (count > 1) progress.note(std::to_string(count) + " books to add");
    // Books are converted ahead on several threads, and taken here one after another in the
    // run's order: the messages, the duplicates and the ids are as one thread makes them.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(request.jobs, count));
    std::vector<tools::ConversionFiles> files;
    for (unsigned k = 0; k < 2 * threads; ++k) files.push_back(addition.conversionFiles());
    tools::BookBatch batch(
        request.books, threads, std::move(files),
        [&addition](const std::filesystem::path& book, tools::ConversionFiles ownFiles,
                    const std::function<void()>& stopIfAsked) {
          return addition.convert(book, std::move(ownFiles), stopIfAsked);
        });
    std::vector<tools::PlannedBook> added;
    std::size_t plannedBooks = 0;  // a book in parts counts once
    BatchOutcome outcome;
    for (std::size_t k = 0; k < count; ++k) {
      const std::filesystem::path& bookPath = request.books[k];
      current = bookPath.string();
      const std::string subject =
          (count > 1 ? "[" + std::to_string(k + 1) + "/" + std::to_string(count) + "] " : "") +
          bookPath.filename().string();
      const tools::ProgressCallback onProgress = [&](std::string_view what, std::uint64_t done,
                                                     std::uint64_t total) {
        progress.update(subject, what, done, total, what.ends_with(" pages") ? "pages" : "bytes");
      };
      // What fails for this book alone is reported, and the run goes on with the next.
      const auto forThisBook = [&](const std::function<void()>& step) {
        try {
          step();
          return true;
        } catch (const std::exception& error) {
          if (request.stopOnError || count == 1) throw;
          const std::string message = error.what();
          outcome.failures.push_back(
              (message.find(current) != std::string::npos ? "" : current + ": ") + message);
          return false;
        }
      };
      const tools::ConvertedBook& converted = batch.next();
      converted.importSteps.tell(onProgress);
      if (!forThisBook([&] {
            if (converted.importFailure) std::rethrow_exception(converted.importFailure);
          }))
        continue;
      tellImported(subject, converted.book, report, progress, request.quiet);
      // The comparison reads the library: when that fails, the run fails, adding nothing.
      current = request.library.string();
      const std::optional<std::string> original = addition.duplicateOf(converted);
      current = bookPath.string();
      if (original) {
        outcome.duplicates.push_back(current + ": the same text as " + *original);
        continue;
      }
      if (forThisBook([&] {
            for (tools::PlannedBook& planned : addition.plan(converted, current, onProgress))
              added.push_back(std::move(planned));
          }))
        ++plannedBooks;
    }
    current = request.library.string();
    std::vector<tools::BookPlace> places;
    if (!added.empty()) {
      static std::string addedNotice;
      addedNotice = lineStart + report.command() + ": interrupted: " +
                    (plannedBooks == 1 ? std::string("1 book")
                                       : "all " + std::to_string(plannedBooks) + " books") +
                    " added, the library is whole\n";
      addition.onGoingIn([] { common::setInterruptionNotice(addedNotice.c_str()); });
      progress.update(current, "writing", 0, 0);
      places = addition.commit();
      noteCommittedChange(describeAdded(places));
    }
    progress.clear();
    if (!request.quiet) printAdded(places, added);
    if (count > 1 || !outcome.duplicates.empty() || !outcome.failures.empty() ||
        !request.passedOver.empty() || !request.skipped.empty())
      printSummary(added.size(), outcome, request, progress, report);
    if (!outcome.failures.empty()) return common::kExitBadInput;
  } catch (const tools::UnfinishedChange& error) {
    return report.fail(error.what());
  } catch (const std::exception& error) {
    tellPassedOver(request.passedOver, report, request.quiet);
    const std::string message = error.what();
    const bool named = message.find(current) != std::string::npos;
    return report.fail((named ? "" : current + ": ") + message + "; nothing was added");
  }
  return common::kExitSuccess;
}

}  // namespace

int runAdd(Arguments arguments) {
  const common::CommandReport report("vexobook add");
  AddRequest request;
  if (const int status = parseAddRequest(arguments, report, request); status >= 0) return status;
  return addBooks(request, report);
}

}  // namespace vexo::cli
