// A change to a library that spans several files (containers replaced in the library's folder
// and in the folders its links lead to, emptied ones removed) made all or nothing. Before its
// first step the change writes a record of every step and flushes it to the disk, and it removes
// the record after the last step, once the steps are on the disk too. A run killed or cut off
// between two steps leaves the record, and the next run that locks the folder finishes the change
// from it: every staged file is whole on the disk before the record exists, so finishing never
// needs anything that was lost. Each other folder the change writes in holds a note naming the
// library's folder, so that a run on that folder finishes the change before it touches the files.
//
// A record is read as untrusted input: it names only files that a container of its library
// stands for (the container itself, or the file its link leads to), a staged file only by the
// name a staging has, and a file to remove only while it is the very file that was recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::tools {

inline constexpr std::string_view kChangeRecordName = ".vexobook-change";
inline constexpr std::string_view kChangeNoteName = ".vexobook-change-elsewhere";

// A file as it stands: a record removes a file only while it is still the one recorded.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Of the name itself, not of what a link leads to; none when there is nothing of that name.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

struct ChangeStep {
  enum class Action { Replace, Remove };
  Action action = Action::Replace;
  std::string container;         // the library's container the step is for: "120a.vbd"
  std::filesystem::path folder;  // where it acts, absolute: the library's folder or a link's
  std::string name;              // the file replaced or removed there
  std::string staged;            // Replace: the staged file beside it, renamed over `name`
  FileIdentity identity;         // Remove: the file as it was recorded

  std::filesystem::path path() const { return folder / name; }
};

// The steps were made in part, and what is left of them stays recorded for the next run.
class UnfinishedChange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ChangeRecord {
 public:
  // `library` absolute; the steps in the order they are made. `madeIn`: folders of steps made
  // already, which hold notes still.
  ChangeRecord(std::filesystem::path library, std::vector<ChangeStep> steps,
               std::vector<std::filesystem::path> madeIn = {});

  const std::filesystem::path& library() const { return library_; }
  const std::vector<ChangeStep>& steps() const { return steps_; }
  // The folders the steps act in, the library's first, each once.
  std::vector<std::filesystem::path> folders() const;

  // Writes a note in each other folder, then the record, each flushed to the disk with its
  // folder. Throws std::runtime_error when the record could not be put in place: nothing of the
  // change is made then, and what was written is removed again.
  void write() const;
  // Makes every step not yet made (a staged file that is gone was renamed already, a removed
  // file that is gone was removed), flushes every folder and removes the record and the notes.
  // `afterStep` is called after each step made, for fault tests. Throws UnfinishedChange, the
  // record kept, when a step cannot be made or its folder not flushed even when tried again.
  void finish(const std::function<void(const ChangeStep&)>& afterStep = {}) const;

  // The record's text: its steps and a checksum that tells a torn or damaged record.
  std::string text() const;

 private:
  std::filesystem::path library_;
  std::vector<ChangeStep> steps_;
  std::vector<std::filesystem::path> madeIn_;
};

// The record in `library`, checked against the library's containers; none when there is none.
// Throws std::runtime_error, naming the record and what to do, when it is damaged or names what
// it may not: nothing is done after such a record until the user has looked.
std::optional<ChangeRecord> readChangeRecord(const std::filesystem::path& library);

// The text of a note naming `library`.
std::string changeNoteText(const std::filesystem::path& library);

// The library folder that the note in `folder` names; none when there is no note. Throws
// std::runtime_error when the note is damaged.
std::optional<std::filesystem::path> readChangeNote(const std::filesystem::path& folder);

// True when `folder` holds a record or a note: a change was interrupted there, or is being made.
bool holdsChangeRecord(const std::filesystem::path& folder);

}  // namespace vexo::tools
