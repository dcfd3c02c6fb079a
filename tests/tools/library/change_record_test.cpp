// Changes of several containers killed, cut off or met with hostile records: the library is seen
// wholly old or wholly new, and nothing that a change did not name is touched.
#include "tools/library/change_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/container_books.h"
#include "tests/support/library_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/library/library_books.h"
#include "tools/library/library_update.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Each file of the folders by its path under the test's folder: a file's bytes, a link's target.
using Snapshot = std::map<std::string, std::string>;

// The two folders are siblings under one temporary folder, which the relative links to "../other"
// depend on. The members are public because changesOf() and the setups it returns are not members
// and reach the fixture through a reference.
class ChangeRecordTest : public ::testing::Test {
 public:
  void SetUp() override { reset(); }

  // The tests replay one change from the same start many times, so both folders are emptied
  // between rounds, with any record or staged file left in them.
  void reset() {
    for (const std::filesystem::path& place : {library, other}) {
      std::filesystem::remove_all(place);
      std::filesystem::create_directory(place);
    }
  }

  // Lists hidden files too, so a record, note or staged file left behind makes two snapshots
  // differ. Keys look like "library/1209.vbd".
  Snapshot snapshot() const {
    Snapshot files;
    for (const std::filesystem::path& place : {library, other}) {
      for (const auto& entry : std::filesystem::directory_iterator(place)) {
        const std::string name = entry.path().lexically_relative(folder.path()).string();
        // A link is noted by its target and not read through, since it may lead to a file that is
        // already gone.
        const Bytes bytes = entry.is_symlink() ? Bytes() : test::readBytes(entry.path());
        files[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry).string()
                                         : std::string(bytes.begin(), bytes.end());
      }
    }
    return files;
  }

  // The streams path lies outside both folders, so reset() leaves it alone and snapshot() does not
  // see it.
  tools::PreparedBook book(const std::string& id, const std::string& text) {
    return test::preparedBook(folder / "streams", id, text);
  }

  // Runs the change in a child that ends itself at the hook's word; its exit status, 3 when the
  // commit returned.
  int runChild(const std::function<void(tools::LibraryUpdate&)>& change,
               const std::function<void(tools::LibraryUpdate&)>& hooks) {
    // The child works on a copy of this process's memory but on the same disk. It leaves through
    // _exit, which runs no destructors, so nothing is tidied up on the way out, just as when a
    // process is killed.
    const pid_t child = fork();
    if (child == 0) {
      tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library, 1);
      change(update);
      hooks(update);
      update.commit();
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches neither the 0 of a planned kill nor the 3
    // of a finished commit, so a crash fails the caller's check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Killed once the change is recorded (at 0) or after `steps` of its steps.
  static std::function<void(tools::LibraryUpdate&)> killedAfter(int steps) {
    // The count lives in the closure and starts at 0 for each call of killedAfter(). With steps at
    // 2 the child ends in the second call of the hook; with 0 the comparison never matches, as the
    // count is raised first, and the other hook ends it. If the commit makes fewer steps than
    // asked, no hook fires and runChild() gives 3.
    return [steps](tools::LibraryUpdate& update) {
      if (steps == 0) update.onRecorded([] { _exit(0); });
      update.onReplaced([steps, made = 0](const std::filesystem::path&) mutable {
        if (++made == steps) _exit(0);
      });
    };
  }

  // Must stay declared before the two paths, whose initializers use it.
  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
  std::filesystem::path other = folder / "other";
};

// One scenario: setUp writes the starting files, and make enters the edits without committing
// them, as runChild() commits after setting its hooks.
struct Change {
  const char* name;
  std::function<void(ChangeRecordTest&)> setUp;
  std::function<void(tools::LibraryUpdate&)> make;
};

// Each book in a container of its own: the update below fills containers to 1 byte.
std::vector<Change> changesOf(ChangeRecordTest& test, std::vector<tools::PreparedBook>& books) {
  // The order matters: books[0] to books[2] are the new parts and books[3] to books[5] the
  // replacements. The changes below hold the vector by reference, so the caller's vector must
  // outlive them.
  for (const char* id : {"p.1", "p.2", "p.3", "a", "b", "c"})
    books.push_back(test.book(id, std::string("new text of ") + id));
  const auto removing = [](std::vector<std::string> ids) {
    // The ids are captured by value because the returned function outlives this call. Each id must
    // exist in the setup, as the result of find() is dereferenced unchecked.
    return [ids](tools::LibraryUpdate& update) {
      for (const std::string& id : ids) update.remove(*update.find(id));
    };
  };
  return {
      {"a book in parts added over three new containers",
       [](ChangeRecordTest& t) {
         test::writeContainer(t.library, 0x1209, {{"kept", "", "", "", "", "kept text"}});
       },
       [&books](tools::LibraryUpdate& update) {
         update.planAllOrNone([&] {
           for (std::size_t k = 0; k < 3; ++k) update.add(books[k], false);
         });
       }},
      {"books replaced in three containers",
       [](ChangeRecordTest& t) {
         // Gives a, b and c in containers 1209, 120a and 120b, the same ids as books[3] to
         // books[5], so that adding those meets existing books.
         for (const int id : {0, 1, 2}) {
           const std::string name(1, static_cast<char>('a' + id));
           test::writeContainer(t.library, 0x1209 + id, {{name, "", "", "", "", "old " + name}});
         }
       },
       [&books](tools::LibraryUpdate& update) {
         for (std::size_t k = 3; k < 6; ++k) update.add(books[k], true);
       }},
      {"a book in parts removed, emptying one container and shrinking another",
       [](ChangeRecordTest& t) {
         // x.1 is alone in its container, so removing it leaves that one empty, while the other
         // still has "kept" to hold.
         test::writeContainer(t.library, 0x1209, {{"x.1", "", "", "", "", "first part"}});
         test::writeContainer(
             t.library, 0x120A,
             {{"x.2", "", "", "", "", "second part"}, {"kept", "", "", "", "", "kept text"}});
       },
       removing({"x.1", "x.2"})},
      {"books removed from a container and from a link to another folder's",
       [](ChangeRecordTest& t) {
         // This scenario must stay last in the list: the test of a run on the linked folder takes
         // it with back().
         test::writeContainer(t.other, 0x1209, {{"linked", "", "", "", "", "linked text"}});
         std::filesystem::create_symlink("../other/1209.vbd", t.library / "1209.vbd");
         test::writeContainer(t.library, 0x120A, {{"own", "", "", "", "", "own text"}});
         test::writeContainer(t.library, 0x120B, {{"kept", "", "", "", "", "kept text"}});
       },
       removing({"linked", "own"})},
  };
}

// An undisturbed run gives the expected end state. The change is then replayed and killed one step
// later each time, and merely opening the library afterwards must reach that same state.
TEST_F(ChangeRecordTest, AChangeKilledAtAnyStepIsFinishedByTheNextRun) {
  std::vector<tools::PreparedBook> books;
  for (const Change& change : changesOf(*this, books)) {
    SCOPED_TRACE(change.name);
    reset();
    change.setUp(*this);
    ASSERT_EQ(runChild(change.make, [](tools::LibraryUpdate&) {}), 3);
    const Snapshot changed = snapshot();
    // The end is found by running: a change of three steps is killed for 0 to 3, and at 4 the
    // commit returns, which ends the loop.
    for (int steps = 0;; ++steps) {
      reset();
      change.setUp(*this);
      const int status = runChild(change.make, killedAfter(steps));
      if (status == 3) break;
      ASSERT_EQ(status, 0) << "after " << steps << " steps";
      ASSERT_TRUE(tools::holdsChangeRecord(library)) << "after " << steps << " steps";
      // Holds even after the last step, when the record is still there; it shows that the next
      // run, not the killed one, completes the change.
      ASSERT_NE(snapshot(), changed);
      // A command that only reads finishes the change as one that writes does.
      if (steps % 2 == 0) {
        // Even counts use the reader and odd ones the writer. Neither commits anything:
        // constructing the object has to finish the change.
        const tools::LibraryBooks read(library);
      } else {
        const tools::LibraryUpdate next = tools::LibraryUpdate::ofFolder(library);
      }
      EXPECT_EQ(snapshot(), changed) << "after " << steps << " steps";
    }
  }
}

TEST_F(ChangeRecordTest, APowerCutKeepsAnyStepsAndTheNextRunFinishesTheRest) {
  // After the record is on the disk a cut may lose any of the steps since the last flush: any
  // set of them may be found made, except a link gone before the file it leads to, whose folder
  // is flushed before the link is removed.
  std::vector<tools::PreparedBook> books;
  for (const Change& change : changesOf(*this, books)) {
    SCOPED_TRACE(change.name);
    reset();
    change.setUp(*this);
    ASSERT_EQ(runChild(change.make, [](tools::LibraryUpdate&) {}), 3);
    const Snapshot changed = snapshot();
    // Just a start value that lets the loop begin; the first record read replaces it with the real
    // number of steps.
    std::size_t stepCount = 1;
    // Bit k of kept says whether step k was made, so three steps give the 8 sets 0 to 7. For
    // example 5, binary 101, makes steps 0 and 2 and leaves out step 1.
    for (std::size_t kept = 0; kept < (std::size_t{1} << stepCount); ++kept) {
      reset();
      change.setUp(*this);
      // Stopping right after recording leaves all steps unmade, so the chosen ones can be made by
      // hand below.
      ASSERT_EQ(runChild(change.make, killedAfter(0)), 0);
      const std::optional<tools::ChangeRecord> record = tools::readChangeRecord(library);
      ASSERT_TRUE(record);
      const std::vector<tools::ChangeStep>& steps = record->steps();
      stepCount = steps.size();
      bool possible = true;
      for (std::size_t k = 0; k < steps.size(); ++k) {
        if ((kept >> k & 1) == 0) continue;
        const tools::ChangeStep& step = steps[k];
        if (step.action == tools::ChangeStep::Action::Replace) {
          // Staged file and target share a folder, so this is a plain rename over the old
          // container.
          ASSERT_EQ(std::rename((step.folder / step.staged).c_str(), step.path().c_str()), 0);
        } else {
          // Steps on one container stand next to each other, the file before its link. With both
          // at 0 and 1, kept = 2 would mean the link is gone and the file is not, which is ruled
          // out.
          possible = possible && (k == 0 || steps[k - 1].container != step.container ||
                                  (kept >> (k - 1) & 1) == 1);
          // unlink removes a link itself and not the file it leads to, so the two need separate
          // steps.
          ASSERT_EQ(unlink(step.path().c_str()), 0);
        }
      }
      // The half-made state can be left as it is, because the next round starts with reset().
      if (!possible) continue;
      { const tools::LibraryUpdate next = tools::LibraryUpdate::ofFolder(library); }
      EXPECT_EQ(snapshot(), changed) << "with the steps " << kept << " made";
    }
  }
}

// The interrupted change belongs to library, but the next run opens other. It must find its way
// back from there and finish the change in both folders.
TEST_F(ChangeRecordTest, ARunOnTheFolderALinkLeadsToFinishesTheChangeFirst) {
  std::vector<tools::PreparedBook> books;
  const Change change = changesOf(*this, books).back();
  change.setUp(*this);
  ASSERT_EQ(runChild(change.make, [](tools::LibraryUpdate&) {}), 3);
  const Snapshot changed = snapshot();
  reset();
  change.setUp(*this);
  ASSERT_EQ(runChild(change.make, killedAfter(0)), 0);
  ASSERT_TRUE(tools::holdsChangeRecord(other));
  { const tools::LibraryUpdate next = tools::LibraryUpdate::ofFolder(other); }
  EXPECT_EQ(snapshot(), changed);

  // A note whose library is gone has nothing left to finish.
  test::writeBytes(other / ".vexobook-change-elsewhere",
                   test::bytesOf(tools::changeNoteText(folder / "gone")));
  { const tools::LibraryUpdate next = tools::LibraryUpdate::ofFolder(other); }
  // Equality also demands that the stray note itself has been deleted, as snapshot() would list
  // it.
  EXPECT_EQ(snapshot(), changed);
}

TEST_F(ChangeRecordTest, AnEmptiedContainerThatIsALinkGoesWithTheFileItLeadsTo) {
  test::writeContainer(other, 0x1209, {{"linked", "", "", "", "", "linked text"}});
  test::writeBytes(other / "notes.txt", test::bytesOf("not a container"));
  std::filesystem::create_symlink("../other/1209.vbd", library / "1209.vbd");
  test::writeContainer(library, 0x120A, {{"own", "", "", "", "", "own text"}});
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  update.remove(*update.find("linked"));
  update.commit();
  // 120a.vbd is compared with its own present bytes, so this pins down which files remain; the
  // book count below shows that the library still opens.
  const Snapshot expected = {{"library/120a.vbd", snapshot().at("library/120a.vbd")},
                             {"other/notes.txt", "not a container"}};
  EXPECT_EQ(snapshot(), expected);
  EXPECT_EQ(tools::LibraryBooks(library).books().size(), 1u);
}

// Leaves action and identity as ChangeStep initializes them; the removal step below sets both
// itself.
tools::ChangeStep replaceStep(std::string container, std::filesystem::path folder, std::string name,
                              std::string staged) {
  tools::ChangeStep step;
  step.container = std::move(container);
  step.folder = std::move(folder);
  step.name = std::move(name);
  step.staged = std::move(staged);
  return step;
}

// Every crafted record must be refused by reader and writer alike, with the fitting reason, and
// leave both folders as they were, the record included.
TEST_F(ChangeRecordTest, ARecordThatIsDamagedOrNamesWhatItMayNotIsRefusedAndNothingMoves) {
  const std::filesystem::path own = std::filesystem::canonical(library);
  const std::filesystem::path theirs = std::filesystem::canonical(other);
  const std::string staged = ".1209.vbd.partial-Ab12Cd";
  const tools::ChangeRecord sound(own, {replaceStep("1209.vbd", own, "1209.vbd", staged)});
  tools::ChangeStep removal = replaceStep("120a.vbd", theirs, "secret.txt", "");
  removal.action = tools::ChangeStep::Action::Remove;
  // Made-up values that do not describe the real secret.txt, so the removal must be refused as one
  // of a changed file.
  removal.identity = {1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    std::string record;
    const char* refusal;
  };
  std::string flipped = sound.text();
  // Flipping one bit keeps the length, so the damage can be noticed only from the content.
  flipped[flipped.size() / 2] ^= 1;
  // The first two records have damaged bytes. The others are written by ChangeRecord itself and
  // are whole, so they must be refused for what they name.
  const std::vector<Case> cases = {
      {"torn", sound.text().substr(0, sound.text().size() - 10), "is damaged"},
      {"a byte changed", flipped, "is damaged"},
      {"for another folder",
       tools::ChangeRecord(theirs, {replaceStep("1209.vbd", own, "1209.vbd", staged)}).text(),
       "is for another folder"},
      {"a staged name no staging has",
       tools::ChangeRecord(own, {replaceStep("1209.vbd", own, "1209.vbd", "notes.txt")}).text(),
       "is damaged"},
      {"a name out of the folder",
       tools::ChangeRecord(own, {replaceStep("1209.vbd", own, "../other/secret.txt",
                                             "..secret.txt.partial-Ab12Cd")})
           .text(),
       "is damaged"},
      {"a file that is no container's",
       tools::ChangeRecord(
           own, {replaceStep("1209.vbd", theirs, "secret.txt", ".secret.txt.partial-Ab12Cd")})
           .text(),
       "which no container of the library stands for"},
      {"a name that is no container",
       tools::ChangeRecord(
           own, {replaceStep("state.rms", own, "state.rms", ".state.rms.partial-Ab12Cd")})
           .text(),
       "is damaged"},
      {"a removal of another file than the one recorded",
       tools::ChangeRecord(own, {removal}).text(), "which has changed since"},
  };
  test::writeContainer(library, 0x1209, {{"a", "", "", "", "", "old a"}});
  test::writeContainer(library, 0x120B, {{"b", "", "", "", "", "old b"}});
  // The staged files exist, here and beside secret.txt, so a wrongly accepted step would have
  // something to move and the snapshots would show it.
  test::writeBytes(library / staged, test::bytesOf("VBD1"));
  test::writeBytes(library / "notes.txt", test::bytesOf("notes"));
  test::writeBytes(other / "secret.txt", test::bytesOf("secret"));
  test::writeBytes(other / ".secret.txt.partial-Ab12Cd", test::bytesOf("VBD1"));
  // A link of the library's to a file of someone else's.
  std::filesystem::create_symlink(other / "secret.txt", library / "120a.vbd");
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    test::writeBytes(library / ".vexobook-change", test::bytesOf(refused.record));
    // Taken after the record is written, so a refusal that deleted or changed the record would
    // fail too.
    const Snapshot before = snapshot();
    for (int reader = 0; reader < 2; ++reader) {
      try {
        if (reader == 0) {
          const tools::LibraryBooks read(library);
        } else {
          const tools::LibraryUpdate next = tools::LibraryUpdate::ofFolder(library);
        }
        ADD_FAILURE() << "the record was taken";
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(refused.refusal), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("remove the file"), std::string::npos)
            << error.what();
      }
      EXPECT_EQ(snapshot(), before);
    }
  }
  // Nor is what is no file read, or waited on.
  std::filesystem::remove(library / ".vexobook-change");
  std::filesystem::create_symlink(other / "secret.txt", library / ".vexobook-change");
  // Braces are needed: with parentheses the statement would declare a variable named library.
  EXPECT_THROW(tools::LibraryBooks{library}, tools::LibraryError);
  std::filesystem::remove(library / ".vexobook-change");
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open of the record
  // would hang here instead of throwing.
  ASSERT_EQ(mkfifo((library / ".vexobook-change").c_str(), 0600), 0);
  EXPECT_THROW(tools::LibraryBooks{library}, tools::LibraryError);
}

}  // namespace
}  // namespace vexo
