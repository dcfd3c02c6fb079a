/*
 * Tests changing a whole library folder through LibraryUpdate: books are added, replaced or
 * removed in a plan, and commit stages the changed containers and then renames them into place.
 * Results are read back by seen(), which runs the reader's scan and decoder on a fresh simulated
 * device, while snapshot() compares the folder byte for byte when nothing may change. Hooks called
 * after staging and after renaming let tests throw, raise signals or pause at a chosen point, with
 * forked children taking the signals. An update holds a lock on its folder, and a further one can
 * be opened once it has committed or been destroyed.
 */
#include "tools/library/library_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim/cpus/native_applet.h"
#include "sim/firmware/firmware.h"
#include "storage/library_scan.h"
#include "tests/support/container_books.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/library_builder.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/text_source.h"
#include "tools/library/container_index.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every file of a folder and its bytes: what "untouched" compares.
std::map<std::string, Bytes> snapshot(const std::filesystem::path& folder) {
  // Keyed by file name, so two snapshots compare equal whatever order the folder is listed in. A
  // staged file left behind counts as a difference too.
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test::readBytes(entry.path());
  }
  return files;
}

// Stops at the first NUL or at the field's end, whichever comes first.
std::string fieldText(const std::uint8_t* field, std::size_t size) {
  const auto* chars = reinterpret_cast<const char*>(field);
  return std::string(chars, strnlen(chars, size));
}

// One book as a reader would meet it. Keeping the container's file name lets a single comparison
// check the order, the placing and the text of the books.
struct SeenBook {
  std::string id;
  std::string container;
  std::string text;
  bool operator==(const SeenBook&) const = default;
};

class LibraryUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::NativeApplet().loadImage();
    std::filesystem::create_directory(library);
  }

  // A book with its stream appended to the streams file, as the add command prepares it.
  tools::PreparedBook book(const std::string& id, const std::string& text) {
    // The streams file lies beside the library folder and not in it, so preparing a book never
    // changes a snapshot of the library.
    return test::preparedBook(folder / "streams", id, text);
  }

  // The library as the reader's own scan finds it, each book decoded by its decoder.
  std::vector<SeenBook> seen() {
    sim::Firmware device{library};
    std::vector<SeenBook> books;
    // Numbers start at 1 and run on across containers; the first number not found ends the
    // library.
    for (std::int32_t k = 1; findBookByIndex(k, true); ++k) {
      SeenBook seenBook{fieldText(currentBook.id, kBookIdSize),
                        device.files().pathOf(currentBook.fileId).filename().string(), ""};
      openStream(currentBook.fileId, currentBook.dataOffset);
      rewindText();
      while (!decodeAtEnd()) {
        const std::uint8_t byte = decodeNextByte();
        // Leaves before the append, so what the decoder returns on running out of input is not
        // taken for text.
        if (decodeInputExhausted()) break;
        seenBook.text += static_cast<char>(byte);
      }
      EXPECT_FALSE(decodeInputExhausted()) << seenBook.id;
      closeStream();
      books.push_back(seenBook);
    }
    return books;
  }

  // Adds the books in one update. The target is the size in bytes a container is filled to; a book
  // larger than it still gets a container of its own, so a target of 1 gives every book its own
  // file.
  void addAll(const std::vector<std::pair<std::string, std::string>>& books, std::uint64_t target) {
    tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library, target);
    for (const auto& [id, text] : books) update.add(book(id, text), false);
    update.commit();
  }

  test::TempFolder folder;
  std::filesystem::path library = folder / "library";
};

TEST_F(LibraryUpdateTest, FillsOneContainerAfterAnotherInTheScansOrder) {
  // Records of 33 bytes, containers of about 80: two books each.
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library, 80);
  // With the four-byte magic, two records make 4 + 2 * 33 = 70 bytes. A third would make 103, over
  // the target of 80, so c opens 120a.vbd and e opens 120b.vbd.
  std::vector<tools::BookPlace> places;
  for (const char* id : {"a", "b", "c", "d", "e"})
    update.add(book(id, std::string("text of ") + id), false);
  places = update.commit();
  ASSERT_EQ(places.size(), 5u);
  // The places come in the order of the adds, so index 2 is c, the third book.
  EXPECT_EQ(places[2].container.filename(), "120a.vbd");
  EXPECT_EQ(places[4].number, 5);
  const std::vector<SeenBook> expected = {
      {"a", "1209.vbd", "text of a"}, {"b", "1209.vbd", "text of b"},
      {"c", "120a.vbd", "text of c"}, {"d", "120a.vbd", "text of d"},
      {"e", "120b.vbd", "text of e"},
  };
  EXPECT_EQ(seen(), expected);

  // Later books go on after the last of them, even when an earlier container has room again.
  tools::LibraryUpdate removal = tools::LibraryUpdate::ofFolder(library, 80);
  // Takes 1209.vbd down to 4 + 33 = 37 bytes, which would leave room for another book of this
  // size.
  removal.remove(*removal.find("a"));
  removal.commit();
  addAll({{"f", "text of f"}}, 80);
  const std::vector<SeenBook> after = seen();
  ASSERT_EQ(after.size(), 5u);
  // f joins e in 120b.vbd. Put into 1209.vbd it would have come before c and moved the numbers of
  // the books after it.
  EXPECT_EQ(after.back(), (SeenBook{"f", "120b.vbd", "text of f"}));
}

TEST_F(LibraryUpdateTest, ATakenIdIsRefusedUnlessReplacedInPlace) {
  addAll({{"a", "first a"}, {"b", "first b"}}, tools::kDefaultContainerTarget);
  const auto before = snapshot(library);
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  try {
    // The false asks for a new book only; with true, as further down, a book that has the id is
    // replaced.
    update.add(book("a", "second a"), false);
    ADD_FAILURE() << "a taken id was accepted";
  } catch (const tools::LibraryError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("already holds a book with the id 'a' (book 1, in 1209.vbd)"),
              std::string::npos)
        << error.what();
  }
  // The refused add planned nothing and left the update usable, so this commit has nothing to
  // change.
  update.commit();
  EXPECT_EQ(snapshot(library), before);

  tools::LibraryUpdate replacing = tools::LibraryUpdate::ofFolder(library);
  replacing.add(book("a", "second a, longer than the first"), true);
  // The replacement keeps number 1, and b, whose record moves because the new text is longer,
  // still reads back.
  EXPECT_EQ(replacing.commit().front().number, 1);
  EXPECT_EQ(seen(), (std::vector<SeenBook>{{"a", "1209.vbd", "second a, longer than the first"},
                                           {"b", "1209.vbd", "first b"}}));
}

TEST_F(LibraryUpdateTest, RemovingTheLastBookOfAContainerRemovesTheFile) {
  addAll({{"a", "aaa"}, {"b", "bbb"}}, 1);  // a container each
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  update.remove(*update.find("a"));
  update.commit();
  // The emptied file goes, but 120a.vbd keeps its name: the scan passes over a missing container.
  EXPECT_FALSE(std::filesystem::exists(library / "1209.vbd"));
  EXPECT_EQ(seen(), (std::vector<SeenBook>{{"b", "120a.vbd", "bbb"}}));

  // A container named on its own stays, holding no books.
  tools::LibraryUpdate single = tools::LibraryUpdate::ofContainer(library / "120a.vbd");
  single.remove(*single.find("b"));
  single.commit();
  // Only the magic is left, which is still a container, just one without books.
  EXPECT_EQ(test::readBytes(library / "120a.vbd"), (Bytes{'V', 'B', 'D', '1'}));
}

TEST_F(LibraryUpdateTest, ABookNamedFromWhatTheUpdateReadIsRemovedWithAllItsPartsAndNoOther) {
  // The parts share the base p in their ids and the same first line, and each says in its fourth
  // line which of the three it is.
  const auto part = [](int number) {
    return test::TestBook{"p." + std::to_string(number),
                          "Parts",
                          "",
                          "",
                          test::cp1251("часть " + std::to_string(number) + " из 3"),
                          "part " + std::to_string(number)};
  };
  // One book spread over two containers. The scan numbers them a = 1, p.1 = 2, p.2 = 3, p.3 = 4
  // and b = 5.
  test::writeContainer(library, 0x1209, {{"a", "A", "", "", "", "text a"}, part(1), part(2)});
  test::writeContainer(library, 0x120a, {part(3), {"b", "B", "", "", "", "text b"}});
  const auto before = snapshot(library);

  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  // Named by one of its parts' numbers, before a planned change moves the numbers down.
  const std::optional<tools::ShelvedBook> named = update.chosenShelved({3, "", "3"});
  ASSERT_TRUE(named);
  // Number 3 is p.2, but the answer covers the whole book: it starts at p.1, number 2, which is
  // index 1 counted from zero, and has three parts.
  EXPECT_EQ(named->first, 1u);
  EXPECT_EQ(named->count, 3u);
  // Planned first on purpose. It would move p.1 from number 2 to 1, yet named still has to mean
  // the books as the update read them.
  update.remove(*update.find("a"));
  update.remove(*named);
  // stored() goes on showing the library as read, whatever has been planned since.
  EXPECT_EQ(update.stored().books().size(), 5u);
  // A book already planned away cannot be removed again, and the attempt changes no plan.
  EXPECT_THROW(update.remove(*named), std::logic_error);
  // Of the five books, a and the three parts are planned away, which leaves b.
  EXPECT_EQ(update.bookCount(), 1);
  update.commit();
  EXPECT_EQ(seen(), (std::vector<SeenBook>{{"b", "120a.vbd", "text b"}}));

  // Puts the original files back, so that the same book can be named by its base id instead of a
  // number.
  std::filesystem::remove_all(library);
  std::filesystem::create_directory(library);
  for (const auto& [name, bytes] : before) test::writeBytes(library / name, bytes);
  tools::LibraryUpdate byBase = tools::LibraryUpdate::ofFolder(library);
  byBase.remove(*byBase.chosenShelved({std::nullopt, "p", "p"}));
  byBase.commit();
  EXPECT_EQ(seen(),
            (std::vector<SeenBook>{{"a", "1209.vbd", "text a"}, {"b", "120a.vbd", "text b"}}));
}

TEST_F(LibraryUpdateTest, ALibraryFillsUpAndSaysSo) {
  std::vector<std::pair<std::string, std::string>> books;
  // As many books as there are container names: 0x1209 to 0x121d is 21 files.
  for (int i = 1; i <= 21; ++i)
    books.emplace_back("b" + std::to_string(i), "book " + std::to_string(i));
  addAll(books, 1);  // a container each
  EXPECT_EQ(seen().size(), 21u);
  EXPECT_TRUE(std::filesystem::exists(library / "121d.vbd"));
  const auto before = snapshot(library);

  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library, 1);
  try {
    // Refused while planning, before any commit, so no file has been written yet.
    update.add(book("b22", "one too many"), false);
    ADD_FAILURE() << "a full library took another book";
  } catch (const tools::LibraryError& error) {
    EXPECT_NE(std::string(error.what()).find("is full"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("1209.vbd to 121d.vbd"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(snapshot(library), before);
}

TEST_F(LibraryUpdateTest, APlanOfAllOrNoneThatFailsPlansNone) {
  std::vector<std::pair<std::string, std::string>> books;
  for (int i = 1; i <= 20; ++i)
    books.emplace_back("b" + std::to_string(i), "book " + std::to_string(i));
  addAll(books, 1);  // a container each: one is left
  const auto before = snapshot(library);

  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library, 1);
  // Three parts of a book where one fits: the first is planned, the second finds no room.
  EXPECT_THROW(update.planAllOrNone([&] {
    // Removing b1 makes no room, since new books go after the last one. It is there so that the
    // failed plan has a removal to undo as well as an addition.
    update.remove(*update.find("b1"));
    for (int part = 1; part <= 3; ++part) update.add(book("p." + std::to_string(part), "p"), false);
  }),
               tools::LibraryError);
  // Both halves are undone: b1 counts again and p.1 does not.
  EXPECT_EQ(update.bookCount(), 20);
  EXPECT_FALSE(update.find("p.1"));
  EXPECT_TRUE(update.find("b1"));
  // After the undo the plan is empty, and committing it leaves every file as it was.
  update.commit();
  EXPECT_EQ(snapshot(library), before);
}

TEST_F(LibraryUpdateTest, DamagedAndForeignFilesAreLeftAsTheyAre) {
  // Takes the first container name with a file that lacks the magic.
  test::writeBytes(library / "1209.vbd", {'h', 'e', 'l', 'l', 'o'});
  Bytes damaged = test::containerBytes({{"kept", "", "", "", "", "kept text"}});
  // The scan cannot read a record here and stops, so a book appended after these bytes would never
  // be found.
  damaged.insert(damaged.end(), {'j', 'u', 'n', 'k'});  // no NUL within the id's ten bytes either
  damaged.insert(damaged.end(), 10, 'x');
  test::writeBytes(library / "120a.vbd", damaged);

  addAll({{"new", "new text"}}, tools::kDefaultContainerTarget);
  EXPECT_EQ(test::readBytes(library / "1209.vbd"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  // The new book therefore went to 120b.vbd, although 120a.vbd was far below the target size.
  EXPECT_EQ(test::readBytes(library / "120a.vbd"), damaged);
  EXPECT_EQ(seen(), (std::vector<SeenBook>{{"kept", "120a.vbd", "kept text"},
                                           {"new", "120b.vbd", "new text"}}));

  // Removing the damaged container's book keeps the bytes the reader cannot see.
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  update.remove(*update.find("kept"));
  update.commit();
  Bytes tail = {'V', 'B', 'D', '1', 'j', 'u', 'n', 'k'};
  tail.insert(tail.end(), 10, 'x');
  // The container has no readable book left, but it is not deleted like an emptied one, because
  // the unread bytes would go with it.
  EXPECT_EQ(test::readBytes(library / "120a.vbd"), tail);
  EXPECT_THROW(tools::LibraryUpdate::ofContainer(library / "1209.vbd"), tools::LibraryError);
}

TEST_F(LibraryUpdateTest, WhatIsNoFileIsSkippedAndRefusedForWhatItIs) {
  // Opening a FIFO for reading waits for a writer, so the library has to tell what it is without
  // opening it that way.
  ASSERT_EQ(::mkfifo((library / "1209.vbd").c_str(), 0600), 0);
  std::filesystem::create_symlink("nowhere.vbd", library / "120a.vbd");
  // These two links point at each other, so following either one never reaches a file.
  std::filesystem::create_symlink("120c.vbd", library / "120b.vbd");
  std::filesystem::create_symlink("120b.vbd", library / "120c.vbd");
  std::filesystem::create_directory(library / "120d.vbd");
  const struct {
    const char* name;
    const char* what;
  } kinds[] = {{"1209.vbd", "a FIFO"},
               {"120a.vbd", "a symbolic link to a missing file"},
               {"120b.vbd", "a loop of symbolic links"},
               {"120d.vbd", "a folder"}};

  // The five names from 1209.vbd to 120d.vbd are taken, so the new book has to go to 120e.vbd.
  addAll({{"new", "new text"}}, tools::kDefaultContainerTarget);
  for (const auto& kind : kinds) {
    // The index gives the same description as the error below, so both are checked against one
    // table.
    const tools::ContainerIndex index = tools::readContainerIndex(library / kind.name);
    EXPECT_EQ(index.state, tools::ContainerState::NotAFile) << kind.name;
    EXPECT_EQ(index.notAFile, kind.what) << kind.name;
    EXPECT_FALSE(index.clean()) << kind.name;
    try {
      tools::LibraryUpdate::ofContainer(library / kind.name);
      ADD_FAILURE() << kind.name << " was taken for a container";
    } catch (const tools::LibraryError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string(kind.name) + " is " + kind.what),
                std::string::npos)
          << error.what();
    }
  }
  // symlink_status neither opens the FIFO nor follows a link, so it shows what is there under the
  // name itself.
  EXPECT_EQ(std::filesystem::symlink_status(library / "1209.vbd").type(),
            std::filesystem::file_type::fifo);
  EXPECT_EQ(std::filesystem::read_symlink(library / "120a.vbd"), "nowhere.vbd");
  // The simulated handheld would wait on the FIFO for ever.
  std::filesystem::remove(library / "1209.vbd");
  EXPECT_EQ(seen(), (std::vector<SeenBook>{{"new", "120e.vbd", "new text"}}));
}

TEST_F(LibraryUpdateTest, TheIndexReadsRecordsAsTheScanDoes) {
  Bytes bytes = test::containerBytes(
      {{"one", "l1", "", "", "l4", "first"}, {"two", "", "", "", "", "second"}});
  const std::size_t whole = bytes.size();
  // Only data bytes go, so the second record's fields stay readable and it still counts as a book.
  bytes.resize(whole - 3);  // the second book's data cut off
  test::writeBytes(library / "1209.vbd", bytes);
  const tools::ContainerIndex index = tools::readContainerIndex(library / "1209.vbd");
  EXPECT_EQ(index.state, tools::ContainerState::Container);
  ASSERT_EQ(index.records.size(), 2u);
  EXPECT_EQ(index.records[0].id, "one");
  EXPECT_EQ(index.records[0].lines[3], "l4");
  // The first record begins right after the four-byte magic.
  EXPECT_EQ(index.records[0].recordOffset, 4u);
  // The index keeps the size the record states, so the book's data ends at the uncut length, 3
  // bytes past the end of the file.
  EXPECT_EQ(index.records[1].dataOffset + index.records[1].dataSize, whole);
  EXPECT_TRUE(index.lastDataCutOff);
  EXPECT_FALSE(index.clean());
  EXPECT_EQ(tools::readContainerIndex(library / "none.vbd").state, tools::ContainerState::Missing);
  // A missing container counts as clean: there is nothing in it that could be damaged.
  EXPECT_TRUE(tools::readContainerIndex(library / "none.vbd").clean());
}

TEST_F(LibraryUpdateTest, AWriteThatFailsHalfwayLeavesTheFolderUntouched) {
  // 1209.vbd small, 120a.vbd large: the change stages 1209.vbd whole, then fails within 120a.vbd.
  test::writeContainer(library, 0x1209, {{"small", "", "", "", "", "short text"}});
  // Long enough that its stream is well over the write limit set below, even when compressed.
  const std::vector<std::uint8_t> prose = test::generateRussianProse(60000, 4);
  test::writeContainer(library, 0x120A,
                       {{"large", "", "", "", "", std::string(prose.begin(), prose.end())},
                        {"other", "", "", "", "", "other text"}});
  const auto before = snapshot(library);
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  update.add(book("small", "replacement text"), true);
  // Removing the second book forces 120a.vbd to be rewritten with the large one still in it.
  update.remove(*update.find("other"));
  {
    // The new 1209.vbd is only a little longer than the old one and fits within the extra 1000
    // bytes, while 120a.vbd does not.
    test::FileSizeLimit limit(before.at("1209.vbd").size() + 1000);
    try {
      update.commit();
      ADD_FAILURE() << "the write did not fail";
    } catch (const std::runtime_error& error) {
      // The message names the container the user knows, not the staged file that was being
      // written.
      EXPECT_NE(std::string(error.what()).find("cannot write " + (library / "120a.vbd").string()),
                std::string::npos)
          << error.what();
    }
  }
  // 1209.vbd still has its old book although its replacement was already staged, and no staged
  // file is left.
  EXPECT_EQ(snapshot(library), before);
}

TEST_F(LibraryUpdateTest, AFailureAfterStagingLeavesTheFolderUntouched) {
  addAll({{"a", "aaa"}, {"b", "bbb"}}, 1);
  const auto before = snapshot(library);
  tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
  update.add(book("a", "new a"), true);
  update.add(book("b", "new b"), true);
  int staged = 0;
  // Runs after each container is staged. Throwing at the second means both new files are complete
  // and neither has been renamed yet.
  update.onStaged([&staged](const std::filesystem::path&) {
    if (++staged == 2) throw std::runtime_error("injected failure");
  });
  EXPECT_THROW(update.commit(), std::runtime_error);
  EXPECT_EQ(staged, 2);
  // Both staged files are gone again, since a leftover would be an extra entry in the snapshot.
  EXPECT_EQ(snapshot(library), before);
}

// Each staged container is read back as the reader would before any is renamed: one that holds
// other books than planned (here its kept book's bytes changed after the plan read them) is
// refused, and the folder stays as it is.
TEST_F(LibraryUpdateTest, AStagedContainerThatDoesNotReadBackAsPlannedIsRefused) {
  const struct {
    const char* name;
    bool idChanged;  // else the kept book's data size, which swallows the new book
  } cases[] = {{"another id", true}, {"a larger data size", false}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(library);
    std::filesystem::create_directory(library);
    addAll({{"kept", "kept text"}}, tools::kDefaultContainerTarget);
    const std::filesystem::path container = library / "1209.vbd";
    // Read for its offsets, which tell where the bytes to be changed lie in the file.
    const tools::ContainerRecord kept = tools::readContainerIndex(container).records.at(0);
    tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
    // Goes into the same container, so the commit has to copy the kept book's bytes into the
    // staged file.
    update.add(book("new", "new text"), false);
    Bytes bytes = test::readBytes(container);
    if (c.idChanged) {
      // Changes the first letter of the kept book's id, so the staged file would hold an id nobody
      // planned.
      bytes.at(kept.recordOffset) = 'c';
    } else {
      // The four bytes before the data hold its size, lowest byte first. Stating 100 bytes more
      // makes the kept book's data reach over the new record, so the scan would miss that book.
      bytes.at(kept.dataOffset - 4) += 100;
    }
    test::writeBytes(container, bytes);
    // Taken after the bytes were changed, because the refused commit has to leave the file as it
    // finds it now.
    const auto before = snapshot(library);
    try {
      update.commit();
      ADD_FAILURE() << c.name << ": committed";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("does not read back as written"), std::string::npos)
          << c.name << ": " << error.what();
    }
    EXPECT_EQ(snapshot(library), before) << c.name;
  }
}

TEST_F(LibraryUpdateTest, ASignalDuringTheUpdateLeavesTheFolderUntouched) {
  addAll({{"a", "aaa"}, {"b", "bbb"}}, 1);
  const auto before = snapshot(library);
  // Prepared before the fork, so the child only has to plan and commit.
  tools::PreparedBook newA = book("a", "new a");
  tools::PreparedBook newB = book("b", "new b");
  // The update runs in a child process because the signal is meant to end it; the test itself has
  // to live on to look at the folder.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
    update.add(newA, true);
    update.add(newB, true);
    // Raised as soon as the first container is staged, while no rename has been made.
    update.onStaged([](const std::filesystem::path&) { std::raise(SIGTERM); });
    update.commit();
    _exit(0);  // not reached: the signal ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has to die of the signal itself and not exit with a code, so that whoever started it
  // can see what ended it.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The staged file was removed before the process ended; SIGTERM, unlike SIGKILL, leaves a chance
  // to do so.
  EXPECT_EQ(snapshot(library), before);
}

TEST_F(LibraryUpdateTest, ASignalAmidTheRenamesWaitsUntilEveryContainerIsInPlace) {
  addAll({{"a", "old a"}, {"b", "old b"}, {"c", "old c"}}, 1);
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    // Each book in a container of its own: three renames, the signal comes after the first.
    const std::string version = " after signal " + std::to_string(signalNumber);
    std::vector<tools::PreparedBook> replacements;
    for (const char* id : {"a", "b", "c"}) replacements.push_back(book(id, id + version));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
      for (const tools::PreparedBook& replacement : replacements) update.add(replacement, true);
      int renamed = 0;
      // Runs after each rename. At the first one a is new while b and c are still old, and
      // stopping there would leave the library half changed.
      update.onReplaced([&renamed, signalNumber](const std::filesystem::path&) {
        if (++renamed == 1) std::raise(signalNumber);
      });
      update.commit();
      _exit(0);  // not reached: the signal ends the process once the commit is done
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The signal is put off, not lost: it still ends the process once all three containers are in
    // place.
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    const std::vector<SeenBook> expected = {{"a", "1209.vbd", "a" + version},
                                            {"b", "120a.vbd", "b" + version},
                                            {"c", "120b.vbd", "c" + version}};
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(snapshot(library).size(), 3u) << "a staged file was left behind";
  }
}

// The staged files in the library folder, by name.
std::vector<std::string> stagedFiles(const std::filesystem::path& folder) {
  // Staged files are told by the .partial- in their names, so the decoy the next test writes is
  // listed as well.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : snapshot(folder)) {
    if (name.find(".partial-") != std::string::npos) names.push_back(name);
  }
  return names;
}

TEST_F(LibraryUpdateTest, TheNextUpdateRemovesWhatAKilledOneStaged) {
  addAll({{"a", "old a"}}, tools::kDefaultContainerTarget);
  // Named like a staged file, but for something that is not a container, so the clean-up has to
  // leave it alone.
  test::writeBytes(library / ".notes.txt.partial-Ab12Cd", test::bytesOf("not a container"));
  const auto before = snapshot(library);
  const tools::PreparedBook killedBook = book("b", "b of the killed run");
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
    update.add(killedBook, false);
    // SIGKILL cannot be caught, so the process has no chance to remove its staged file.
    update.onStaged([](const std::filesystem::path&) { std::raise(SIGKILL); });
    update.commit();
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // The staged container of the killed run, and the notes file written above.
  ASSERT_EQ(stagedFiles(library).size(), 2u);
  { const tools::LibraryUpdate next = tools::LibraryUpdate::ofFolder(library); }
  // Opening the next update was enough to clear the killed run's file, without any commit, and the
  // notes file is still there.
  EXPECT_EQ(snapshot(library), before);

  // A live run's staged container is never taken for abandoned: its lock keeps others out.
  int staged[2], resume[2];
  // Two pipes keep the processes in step: on the first the child reports that its container is
  // staged, on the second it waits for leave to go on.
  ASSERT_EQ(pipe(staged), 0);
  ASSERT_EQ(pipe(resume), 0);
  const tools::PreparedBook liveBook = book("c", "c of the live run");
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    close(staged[0]);
    // The child has to give up its own copy of the write end, or its read below would never see
    // the end of the pipe.
    close(resume[1]);
    tools::LibraryUpdate update = tools::LibraryUpdate::ofFolder(library);
    update.add(liveBook, false);
    update.onStaged([&](const std::filesystem::path&) {
      char byte = 's';
      // Sends one byte, then waits with the container staged and the lock held. When the parent
      // closes the pipe, read returns 0, which is not an error, and the commit goes on.
      if (write(staged[1], &byte, 1) != 1 || read(resume[0], &byte, 1) < 0) _exit(2);
    });
    update.commit();
    _exit(0);
  }
  // With the parent's copy of the write end closed, the read below returns 0 if the child dies
  // early, instead of waiting for ever.
  close(staged[1]);
  close(resume[0]);
  char byte = 0;
  ASSERT_EQ(read(staged[0], &byte, 1), 1);
  const std::vector<std::string> liveStaging = stagedFiles(library);
  EXPECT_EQ(liveStaging.size(), 2u);
  // Refused because of the lock, and before any clean-up, so the live run's staged file is still
  // there afterwards.
  EXPECT_THROW(tools::LibraryUpdate::ofFolder(library), tools::LibraryError);
  EXPECT_EQ(stagedFiles(library), liveStaging);
  // Lets the child go on: closing the last write end ends its read.
  close(resume[1]);
  close(staged[0]);
  ASSERT_EQ(waitpid(live, &status, 0), live);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The book of the killed run never arrived; the live run's book went in after a, in the same
  // container.
  const std::vector<SeenBook> expected = {{"a", "1209.vbd", "old a"},
                                          {"c", "1209.vbd", "c of the live run"}};
  EXPECT_EQ(seen(), expected);
  EXPECT_EQ(stagedFiles(library), std::vector<std::string>{".notes.txt.partial-Ab12Cd"});
}

TEST_F(LibraryUpdateTest, ALinkToAContainerOfAnotherLibraryTakesThatLibrarysLock) {
  const std::filesystem::path other = folder / "other";
  std::filesystem::create_directory(other);
  test::writeContainer(other, 0x1209, {{"theirs", "", "", "", "", "their text"}});
  // A relative link is resolved from the folder it lies in, so this one leads from the library to
  // the other folder's container.
  std::filesystem::create_symlink("../other/1209.vbd", library / "1209.vbd");
  {
    // Holds the other folder's lock until the end of the block; the addition further down needs it
    // released.
    const tools::LibraryUpdate theirs = tools::LibraryUpdate::ofFolder(other);
    // Reached through the library folder and through the link by itself: both would change the
    // same file, so both have to respect its lock.
    for (const std::filesystem::path& path : {library, library / "1209.vbd"}) {
      try {
        tools::LibraryUpdate::of(path);
        ADD_FAILURE() << path << " was changed while its container's folder was locked";
      } catch (const tools::LibraryError& error) {
        // Names the folder the container really lies in, not the one the link was found in.
        EXPECT_NE(std::string(error.what()).find("another vexobook is changing " + other.string()),
                  std::string::npos)
            << error.what();
      }
    }
  }
  addAll({{"ours", "our text"}}, tools::kDefaultContainerTarget);
  // The new bytes went to the file behind the link; a rename over the link itself would have left
  // a plain file here and the other library unchanged.
  EXPECT_TRUE(std::filesystem::is_symlink(library / "1209.vbd"));
  const std::vector<SeenBook> expected = {{"theirs", "1209.vbd", "their text"},
                                          {"ours", "1209.vbd", "our text"}};
  EXPECT_EQ(seen(), expected);
}

TEST_F(LibraryUpdateTest, OneUpdateAtATime) {
  // Has to stay alive and uncommitted through the attempt below, since it is what holds the lock.
  // The second update is refused although it comes from the same process.
  tools::LibraryUpdate first = tools::LibraryUpdate::ofFolder(library);
  try {
    tools::LibraryUpdate::ofFolder(library);
    ADD_FAILURE() << "two updates of one folder at once";
  } catch (const tools::LibraryError& error) {
    EXPECT_NE(std::string(error.what()).find("another vexobook is changing"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace vexo
