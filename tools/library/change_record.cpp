/*
 * Keeps a library change that spans several files recoverable: it writes the steps down, makes
 * them, and can read them back after an interruption. write() puts the notes and then the record
 * in place; finish() makes the steps, flushes the folders, and removes the record before the
 * notes. readChangeRecord rebuilds a ChangeRecord from the disk after checking each step against
 * the library as it stands, so finish() serves a new change and an interrupted one alike. That
 * works because makeStep takes a staged or removed file that is gone as a step already made.
 */
#include "tools/library/change_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>

#include "common/library_files.h"
#include "storage/book_container.h"
#include "tools/files/atomic_file.h"

namespace vexo::tools {
namespace {

constexpr std::string_view kRecordHeader = "vexobook change 1";
constexpr std::string_view kNoteHeader = "vexobook change elsewhere 1";
// The infix and the suffix length must match the names StagedFile gives; otherwise isStagingOf
// refuses the Replace steps and their record cannot be read back.
constexpr std::string_view kStagedInfix = ".partial-";
constexpr std::size_t kUniqueSuffix = 6;  // mkstemp's XXXXXX
// Far more than 21 containers' steps with the longest paths need.
constexpr std::size_t kLargestRecord = std::size_t{1} << 20;

// The error comes as an argument because a close or a second lstat may change errno before the
// message is made.
[[noreturn]] void failWith(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  // A bare file name has an empty parent path, which no folder call could open; "." stands for it.
  return path.parent_path().empty() ? "." : path.parent_path();
}

// Paths go in a line as one word: spaces, control bytes and '%' as %XX.
std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string word;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte would be negative without the cast and would be escaped
    // as if it were a control byte. Bytes from 0x80 up stay as they are.
    const auto byte = static_cast<unsigned char>(c);
    // "My Books" becomes "My%20Books". A newline is escaped too, so a path cannot break its line,
    // and '%' must be, or unescaped could not tell it from an escape.
    if (byte <= 0x20 || byte == 0x7F || c == '%') {
      word += '%';
      word += kHex[byte >> 4];
      word += kHex[byte & 0xF];
    } else {
      word += c;
    }
  }
  return word;
}

std::optional<std::string> unescaped(std::string_view word) {
  std::string text;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (word[k] != '%') {
      text += word[k];
      continue;
    }
    unsigned value = 0;
    // Two characters must follow the '%': in "a%2" k is 1 and 1 + 3 is more than the size 3, so
    // the word is refused.
    if (k + 3 > word.size()) return std::nullopt;
    const auto [end, error] = std::from_chars(word.data() + k + 1, word.data() + k + 3, value, 16);
    if (error != std::errc() || end != word.data() + k + 3) return std::nullopt;
    text += static_cast<char>(value);
    // Passes the two digits; the loop's own step passes the '%'.
    k += 2;
  }
  return text;
}

// FNV-1a: enough to tell a torn or damaged record, which is all it is for.
std::string checksumOf(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  char digits[17];
  // Padded with zeros to 16 digits, so the closing line has the same length whatever the hash.
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// The checksum covers the header and every line with its newline, the very range checkedLines cuts
// out before it compares.
std::string sealed(std::string body) { return body + "end " + checksumOf(body) + "\n"; }

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Empty words are kept: "a  b" gives three words and "a " gives two, so a doubled or trailing
  // space upsets the word counts the line readers ask for.
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The number must use up the whole word, and its type sets the range: a minus sign before an
// unsigned field or a value too large for it fails.
template <typename Number>
bool parsed(std::string_view word, Number& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size();
}

// Device and inode tell whether two paths lead to one folder, however each is spelled.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> folderIdentityOf(const std::filesystem::path& folder) {
  struct stat status {};
  // stat follows links, so a folder reached through a link has the identity of the folder itself.
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderIdentity{status.st_dev, status.st_ino};
}

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// ".1209.vbd.partial-Ab12Cd" beside "1209.vbd", as StagedFile names it.
bool isStagingOf(std::string_view staged, std::string_view name) {
  const std::string prefix = "." + std::string(name) + std::string(kStagedInfix);
  // The exact length and the letters-and-digits test leave no room for a "/" or a further ending
  // after the prefix.
  if (staged.size() != prefix.size() + kUniqueSuffix || !staged.starts_with(prefix)) return false;
  for (const char c : staged.substr(prefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool isContainerName(std::string_view name) {
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
    if (name == common::numberedFileName(fileId)) return true;
  }
  return false;
}

// The whole file, when it is a regular file of reasonable size; not through a link, and never
// waiting on a FIFO.
std::optional<std::string> recordFileText(const std::filesystem::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return std::nullopt;
    // This is how O_NOFOLLOW reports that the name itself is a symbolic link.
    if (errno == ELOOP) {
      throw std::runtime_error(path.string() +
                               " is a symbolic link, not a record of vexobook's: remove it");
    }
    failWith("read", path, errno);
  }
  struct stat status {};
  // Asked of the open descriptor, so the answer is about the file that will be read even if the
  // name is given to another meanwhile. The size is bounded before memory is taken for it.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) > kLargestRecord) {
    ::close(descriptor);
    throw std::runtime_error(path.string() + " is no record of vexobook's: remove it");
  }
  std::string text(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(descriptor, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes means the file became shorter after fstat; it is reported as an I/O error,
    // not returned as a shorter text.
    if (got <= 0) {
      const int cause = got < 0 ? errno : EIO;
      ::close(descriptor);
      failWith("read", path, cause);
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  return text;
}

// The lines of a record or note after its header, when its checksum holds.
std::optional<std::vector<std::string_view>> checkedLines(std::string_view text,
                                                          std::string_view header) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  // Starts before the final newline and so finds the one that ends the body. For a text of a
  // single newline, size() - 2 wraps round and the whole text is searched; the comparison of the
  // closing line then refuses it.
  const std::size_t last = text.rfind('\n', text.size() - 2);
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(0, last + 1);
  if (text.substr(last + 1) != "end " + checksumOf(body) + "\n") return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < body.size();) {
    const std::size_t end = body.find('\n', start);
    // The lines are views into the caller's text, which must outlive them.
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty() || lines.front() != header) return std::nullopt;
  lines.erase(lines.begin());
  return lines;
}

std::optional<std::filesystem::path> libraryLine(std::string_view line) {
  const std::vector<std::string_view> words = wordsOf(line);
  if (words.size() != 2 || words[0] != "library") return std::nullopt;
  const std::optional<std::string> path = unescaped(words[1]);
  if (!path || !std::filesystem::path(*path).is_absolute()) return std::nullopt;
  return std::filesystem::path(*path);
}

std::optional<ChangeStep> stepLine(std::string_view line) {
  const std::vector<std::string_view> words = wordsOf(line);
  ChangeStep step;
  // The word counts and the order of the fields mirror ChangeRecord::text(): container, folder and
  // name stand in the same places for both actions, and what follows them differs.
  if (words.size() == 5 && words[0] == "replace") {
    step.action = ChangeStep::Action::Replace;
  } else if (words.size() == 9 && words[0] == "remove") {
    step.action = ChangeStep::Action::Remove;
    FileIdentity& identity = step.identity;
    if (!parsed(words[4], identity.device) || !parsed(words[5], identity.inode) ||
        !parsed(words[6], identity.size) || !parsed(words[7], identity.modifiedSeconds) ||
        !parsed(words[8], identity.modifiedNanoseconds))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  const std::optional<std::string> folder = unescaped(words[2]);
  const std::optional<std::string> name = unescaped(words[3]);
  if (!folder || !name) return std::nullopt;
  // Taken without unescaping, as text() writes it without escaping; isContainerName then compares
  // it whole.
  step.container = std::string(words[1]);
  step.folder = *folder;
  step.name = *name;
  if (step.action == ChangeStep::Action::Replace) {
    const std::optional<std::string> staged = unescaped(words[4]);
    if (!staged) return std::nullopt;
    step.staged = *staged;
  }
  // Checked on the unescaped words, so that a "/" written as %2F is seen as one.
  if (!isContainerName(step.container) || !step.folder.is_absolute() || !isPlainName(step.name) ||
      (step.action == ChangeStep::Action::Replace && !isStagingOf(step.staged, step.name)))
    return std::nullopt;
  return step;
}

// The file a container's chain of links ends at; none when it is no link, or its links loop.
std::optional<std::filesystem::path> linkedFileOf(const std::filesystem::path& container) {
  std::error_code error;
  // Given an error argument, is_symlink does not throw: a container that is missing or cannot be
  // examined counts as no link.
  if (!std::filesystem::is_symlink(container, error)) return std::nullopt;
  try {
    return writtenPathOf(container);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Where the step really acts now: the library's own container, or the file the container's link
// leads to, in the folder the step names. Nothing for a step whose container no longer stands for
// its file, which a record may not make.
std::optional<std::filesystem::path> actualFolderOf(const ChangeStep& step,
                                                    const std::filesystem::path& library) {
  const std::optional<FolderIdentity> named = folderIdentityOf(step.folder);
  if (!named) return std::nullopt;
  // `named` holds a value here, so a library folder that cannot be examined does not match it. The
  // caller's spelling of the library is returned, because makeStep and folders() compare folders
  // as paths.
  if (named == folderIdentityOf(library) && step.name == step.container) return library;
  const std::optional<std::filesystem::path> linked = linkedFileOf(library / step.container);
  // The link must lead to the recorded name in the recorded folder now; one that was pointed
  // elsewhere since then makes the step void.
  if (!linked || linked->filename() != step.name || folderIdentityOf(folderOf(*linked)) != named)
    return std::nullopt;
  std::error_code error;
  // The step then goes by the resolved folder and no longer depends on links within the recorded
  // path.
  const std::filesystem::path folder = std::filesystem::canonical(folderOf(*linked), error);
  if (error) return std::nullopt;
  return folder;
}

std::runtime_error refused(const std::filesystem::path& record, const std::string& why) {
  return std::runtime_error(
      record.string() + " " + why +
      ", so nothing of it is done. It should hold the steps of a change that a run left half "
      "made: remove the file to use the library as it stands, then check it with vexobook "
      "verify");
}

void makeStep(const ChangeStep& step, const std::filesystem::path& library) {
  if (step.action == ChangeStep::Action::Replace) {
    const std::filesystem::path staged = step.folder / step.staged;
    struct stat status {};
    // lstat looks at the staged name itself, so a link put there fails the regular file test
    // instead of being followed.
    if (::lstat(staged.c_str(), &status) != 0) {
      if (errno == ENOENT) return;  // renamed already
      failWith("read", staged, errno);
    }
    if (!S_ISREG(status.st_mode))
      throw std::runtime_error(staged.string() + " is no staged container: it is left alone");
    if (std::rename(staged.c_str(), step.path().c_str()) != 0) {
      const int cause = errno;
      // ENOENT from rename may concern either name. Only when the staged file is gone too does the
      // step count as made; the cause is kept apart because this lstat overwrites errno.
      if (cause == ENOENT && ::lstat(staged.c_str(), &status) != 0 && errno == ENOENT) return;
      failWith("replace", step.path(), cause);
    }
    return;
  }
  const std::optional<FileIdentity> now = identityOf(step.path());
  if (!now) return;  // removed already
  // Another inode, size or modification time means it is no longer the recorded file, even though
  // it has the same name.
  if (*now != step.identity) {
    throw std::runtime_error(step.path().string() +
                             " was changed after the change was recorded: it is left alone");
  }
  if (::unlink(step.path().c_str()) != 0 && errno != ENOENT) failWith("remove", step.path(), errno);
  // A link to this file goes after it, and must not reach the disk before it does.
  if (step.folder != library) flushFolder(step.folder);
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    failWith("read", path, errno);
  }
  return FileIdentity{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
      static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

ChangeRecord::ChangeRecord(std::filesystem::path library, std::vector<ChangeStep> steps,
                           std::vector<std::filesystem::path> madeIn)
    : library_(std::move(library)), steps_(std::move(steps)), madeIn_(std::move(madeIn)) {}

std::vector<std::filesystem::path> ChangeRecord::folders() const {
  std::vector<std::filesystem::path> folders = {library_};
  const auto add = [&folders](const std::filesystem::path& folder) {
    // Compares spellings, not identities, so one folder under two spellings would be listed twice;
    // readChangeRecord resolves the folders of the steps it keeps.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  };
  for (const ChangeStep& step : steps_) add(step.folder);
  // These have no step left but may still hold a note, which finish() looks for in each of the
  // folders listed here.
  for (const std::filesystem::path& folder : madeIn_) add(folder);
  return folders;
}

std::string ChangeRecord::text() const {
  std::string body = std::string(kRecordHeader) + "\nlibrary " + escaped(library_.string()) + "\n";
  for (const ChangeStep& step : steps_) {
    const std::string place =
        step.container + " " + escaped(step.folder.string()) + " " + escaped(step.name);
    if (step.action == ChangeStep::Action::Replace) {
      // For example "replace 120a.vbd /data/books 120a.vbd .120a.vbd.partial-Ab12Cd": five words,
      // as stepLine expects.
      body += "replace " + place + " " + escaped(step.staged) + "\n";
    } else {
      const FileIdentity& identity = step.identity;
      body += "remove " + place + " " + std::to_string(identity.device) + " " +
              std::to_string(identity.inode) + " " + std::to_string(identity.size) + " " +
              std::to_string(identity.modifiedSeconds) + " " +
              std::to_string(identity.modifiedNanoseconds) + "\n";
    }
  }
  return sealed(std::move(body));
}

void ChangeRecord::write() const {
  std::vector<std::filesystem::path> written;
  const auto place = [&written](const std::filesystem::path& file, const std::string& text) {
    StagedFile staged(file);
    staged.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    staged.moveIntoPlace();
    // Listed before the folder is flushed, so a file whose flush fails is still taken back below.
    written.push_back(file);
    flushFolder(folderOf(file));
  };
  try {
    // The notes go first: once the record exists, each other folder already leads to it.
    for (const std::filesystem::path& folder : folders()) {
      if (folder != library_) place(folder / kChangeNoteName, changeNoteText(library_));
    }
    place(library_ / kChangeRecordName, text());
  } catch (...) {
    // In reverse order the record goes before the notes, so it does not stand without them.
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      // A record that cannot be taken back stands: only finishing the change keeps it whole.
      if (::unlink(it->c_str()) != 0 && errno != ENOENT && it->filename() == kChangeRecordName)
        return;
      syncFolderOf(*it);
    }
    throw;
  }
}

void ChangeRecord::finish(const std::function<void(const ChangeStep&)>& afterStep) const {
  std::vector<bool> made(steps_.size(), false);
  std::string failure;
  // A step that fails is tried once more after the others: a passing fault need not leave the
  // change for the next run.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Only the last attempt's failure counts, so a step that succeeds the second time leaves no
    // error behind.
    failure.clear();
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      if (made[k]) continue;
      try {
        makeStep(steps_[k], library_);
        made[k] = true;
      } catch (const std::runtime_error& error) {
        if (failure.empty()) failure = error.what();
        continue;
      }
      // Called outside the try block: an exception from it leaves finish() at once, with the
      // record still in place.
      if (afterStep) afterStep(steps_[k]);
    }
    // With a step still failing the flush is pointless; this goes on to the second attempt, or
    // after it leaves the loop with the failure set.
    if (!failure.empty()) continue;
    try {
      // If a flush fails, every step is already marked as made, so the second attempt only repeats
      // the flushes.
      for (const std::filesystem::path& folder : folders()) flushFolder(folder);
    } catch (const std::runtime_error& error) {
      failure = error.what();
      continue;
    }
    break;
  }
  if (!failure.empty()) {
    const auto done = std::count(made.begin(), made.end(), true);
    throw UnfinishedChange("cannot finish the change to " + library_.string() + ": " + failure +
                           " (steps made: " + std::to_string(done) + " of " +
                           std::to_string(steps_.size()) + "). The rest is recorded in " +
                           (library_ / kChangeRecordName).string() +
                           ", and the next vexobook command on the library finishes it");
  }
  // Once the steps are on the disk the record has done its work: one that a power cut brings
  // back finds them all made.
  ::unlink((library_ / kChangeRecordName).c_str());
  syncFolderOf(library_ / kChangeRecordName);
  // The notes go after the record, so a run cut off in between leaves a note without a record and
  // not a record without its notes.
  for (const std::filesystem::path& folder : folders()) {
    if (folder == library_) continue;
    try {
      const std::optional<std::filesystem::path> named = readChangeNote(folder);
      // The folder may hold the note of a change to another library; only a note that leads to
      // this library's folder is removed.
      if (!named || folderIdentityOf(*named) != folderIdentityOf(library_)) continue;
    } catch (const std::runtime_error&) {
      continue;  // not this change's note
    }
    ::unlink((folder / kChangeNoteName).c_str());
    syncFolderOf(folder / kChangeNoteName);
  }
}

std::optional<ChangeRecord> readChangeRecord(const std::filesystem::path& library) {
  const std::filesystem::path path = library / kChangeRecordName;
  const std::optional<std::string> text = recordFileText(path);
  if (!text) return std::nullopt;
  // The lines point into `text`, which therefore has to live until the loop below is done.
  const std::optional<std::vector<std::string_view>> lines = checkedLines(*text, kRecordHeader);
  if (!lines || lines->empty()) throw refused(path, "is damaged");
  const std::optional<std::filesystem::path> named = libraryLine(lines->front());
  if (!named) throw refused(path, "is damaged");
  const std::optional<FolderIdentity> own = folderIdentityOf(library);
  // Compared by identity: another path to the same folder is accepted, while a record copied along
  // with a library into a new folder still names the old one and is refused.
  if (!own || folderIdentityOf(*named) != own) throw refused(path, "is for another folder");
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(library, error);
  if (error) failWith("read", library, error.value());
  std::vector<ChangeStep> steps;
  std::vector<std::filesystem::path> madeIn;
  for (std::size_t k = 1; k < lines->size(); ++k) {
    std::optional<ChangeStep> step = stepLine((*lines)[k]);
    if (!step) throw refused(path, "is damaged");
    const std::optional<std::filesystem::path> folder = actualFolderOf(*step, canonical);
    // A container of the library's own folder that is already removed does not come here, since
    // actualFolderOf does not ask whether the file exists; makeStep finds it gone.
    if (!folder) {
      // A link goes only after the file it leads to is removed.
      if (step->action == ChangeStep::Action::Remove && !identityOf(canonical / step->container)) {
        // The link is gone, so the step is done, but its folder may still hold a note. A folder
        // that no longer exists is not kept.
        if (folderIdentityOf(step->folder)) madeIn.push_back(step->folder);
        continue;
      }
      throw refused(path, "names " + step->path().string() +
                              ", which no container of the library stands for");
    }
    step->folder = *folder;
    if (step->action == ChangeStep::Action::Remove) {
      // Checked for the steps while reading, before finish() makes the first one, so a refusal
      // leaves nothing half done. A file that is gone passes as removed already, and makeStep
      // compares again just before it unlinks.
      const std::optional<FileIdentity> now = identityOf(step->path());
      if (now && *now != step->identity) {
        throw refused(path, "would remove " + step->path().string() +
                                ", which has changed since the change was recorded");
      }
    }
    steps.push_back(std::move(*step));
  }
  return ChangeRecord(canonical, std::move(steps), std::move(madeIn));
}

std::string changeNoteText(const std::filesystem::path& library) {
  // Sealed like a record but under a header of its own, so that neither is taken for the other.
  return sealed(std::string(kNoteHeader) + "\nlibrary " + escaped(library.string()) + "\n");
}

std::optional<std::filesystem::path> readChangeNote(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kChangeNoteName;
  const std::optional<std::string> text = recordFileText(path);
  if (!text) return std::nullopt;
  const std::optional<std::vector<std::string_view>> lines = checkedLines(*text, kNoteHeader);
  std::optional<std::filesystem::path> library;
  // A note holds exactly one line after its header; with more or fewer, `library` stays empty and
  // the note is refused as damaged.
  if (lines && lines->size() == 1) library = libraryLine(lines->front());
  if (!library) throw refused(path, "is damaged");
  return library;
}

bool holdsChangeRecord(const std::filesystem::path& folder) {
  struct stat status {};
  // Looks at the names alone, so a damaged record or a link of that name counts as well.
  return ::lstat((folder / kChangeRecordName).c_str(), &status) == 0 ||
         ::lstat((folder / kChangeNoteName).c_str(), &status) == 0;
}

}  // namespace vexo::tools
