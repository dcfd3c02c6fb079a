/*
 * Checks the container writer by reading its output back with the applet's own scan and text
 * decoder, so the two sides have to agree on the format. Successful adds are followed through
 * findBookByIndex, which sets currentBook, whose file id and data offset then open the stream to
 * decode. Refused or failed adds are checked by comparing the container's bytes, in most cases
 * also the folder's listing, with what was there before. Two tests at the end call
 * replaceFileAtomically directly.
 */
#include "tools/library/container_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/cpus/native_applet.h"
#include "sim/firmware/firmware.h"
#include "storage/library_scan.h"
#include "tests/support/container_books.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/text_source.h"
#include "tools/files/atomic_file.h"

namespace vexo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The length is bounded by the field's size, so a field without a NUL is not read past its end.
std::string textOf(const std::uint8_t* field, std::size_t size) {
  const auto* chars = reinterpret_cast<const char*>(field);
  return std::string(chars, strnlen(chars, size));
}

// Sorted, because a directory iterator gives its entries in no fixed order.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ContainerWriterTest : public ::testing::Test {
 protected:
  // The members are constructed before SetUp runs, so the device already exists when the applet's
  // image is loaded.
  void SetUp() override { sim::NativeApplet().loadImage(); }

  // Book k as the applet finds it, and its text as the applet's decoder gives it back.
  Bytes decodedBook(std::int32_t k) {
    EXPECT_TRUE(findBookByIndex(k, true)) << k;
    openStream(currentBook.fileId, currentBook.dataOffset);
    rewindText();
    Bytes text;
    while (!decodeAtEnd()) {
      const std::uint8_t byte = decodeNextByte();
      // Tested before the push, so what the decoder returns on running out of input does not count
      // as text.
      if (decodeInputExhausted()) break;
      text.push_back(byte);
    }
    closeStream();
    // A whole book ends by decodeAtEnd; running out of input first means its data was cut short or
    // misplaced.
    EXPECT_FALSE(decodeInputExhausted());
    return text;
  }

  // Declared first because the container's path and the device are both initialised from it, and
  // members are destroyed in reverse order, so the folder outlives the device.
  test::TempFolder folder;
  std::filesystem::path container = folder / "1209.vbd";
  sim::Firmware device{folder.path()};
};

TEST_F(ContainerWriterTest, CreatesAContainerAndAppendsToIt) {
  const Bytes first = test::generateRussianProse(20000, 3);
  const test::AddedBook added =
      test::addBook(container, {"tolstoy", {"\xCB\xE5\xE2", "line two", "", "2024"}}, first);
  EXPECT_EQ(added.textSize, first.size());
  const Bytes afterFirst = test::readBytes(container);
  ASSERT_GE(afterFirst.size(), 4u);
  EXPECT_EQ(Bytes(afterFirst.begin(), afterFirst.begin() + 4), bytesOf("VBD1"));
  // The book's data are the last bytes of the file, with nothing written after them.
  EXPECT_EQ(afterFirst.size(), added.dataOffset + added.dataSize);

  const Bytes second = bytesOf("Short\rtext");
  test::addBook(container, {"b", {}}, second);
  const Bytes afterSecond = test::readBytes(container);
  // Appending keeps every earlier byte where it was, so the first container is a prefix of the
  // second.
  EXPECT_TRUE(std::equal(afterFirst.begin(), afterFirst.end(), afterSecond.begin()));

  // Decoding book 1 also leaves it in currentBook, which the field checks below rely on; the
  // decoding of book 2 moves currentBook on.
  EXPECT_EQ(decodedBook(1), first);
  EXPECT_EQ(textOf(currentBook.id, kBookIdSize), "tolstoy");
  EXPECT_EQ(textOf(currentBook.line1, kBookLineSize), "\xCB\xE5\xE2");
  EXPECT_EQ(textOf(currentBook.line2, kBookLineSize), "line two");
  EXPECT_EQ(textOf(currentBook.line3, kBookLineSize), "");
  EXPECT_EQ(textOf(currentBook.line4, kBookLineSize), "2024");
  EXPECT_EQ(currentBook.dataOffset, added.dataOffset);
  EXPECT_EQ(currentBook.dataSize, added.dataSize);
  EXPECT_EQ(decodedBook(2), second);
  EXPECT_EQ(textOf(currentBook.id, kBookIdSize), "b");
  EXPECT_FALSE(findBookByIndex(3, false));
}

// The longest values that fit: the id's field has ten bytes and a line's has twenty, and each
// needs one for its NUL, which leaves 9 and 19.
TEST_F(ContainerWriterTest, FieldsAtTheirLimitsAreAccepted) {
  test::addBook(
      container,
      {std::string(9, 'i'),
       {std::string(19, 'a'), std::string(19, 'b'), std::string(19, 'c'), std::string(19, 'd')}},
      bytesOf("x"));
  ASSERT_TRUE(findBookByIndex(1, true));
  EXPECT_EQ(textOf(currentBook.id, kBookIdSize), std::string(9, 'i'));
  EXPECT_EQ(textOf(currentBook.line4, kBookLineSize), std::string(19, 'd'));
}

TEST_F(ContainerWriterTest, FieldsThatDoNotFitAreNamed) {
  struct Case {
    tools::BookEntry entry;
    std::string message;  // a part of the error
  };
  // Lengths start one byte over the limit. The strings with a NUL are given an explicit size,
  // since a plain literal would end at the NUL and the case would test nothing.
  const Case cases[] = {
      {{std::string(10, 'i'), {}}, "id is 10 bytes long"},
      {{std::string(25, 'i'), {}}, "id is 25 bytes long"},
      {{"ok", {std::string(20, 'a'), "", "", ""}}, "line1 is 20 bytes long"},
      {{"ok", {"", "", std::string(21, 'c'), ""}}, "line3 is 21 bytes long"},
      {{"ok", {"", "", "", std::string(20, 'd')}}, "line4 is 20 bytes long"},
      {{std::string("a\0b", 3), {}}, "id holds a NUL byte"},
      {{"ok", {"", std::string("a\0", 2), "", ""}}, "line2 holds a NUL byte"},
  };
  // A container with one book in it, so that a refused add has something it could spoil.
  test::addBook(container, {"old", {}}, bytesOf("old text"));
  const Bytes before = test::readBytes(container);
  for (const Case& c : cases) {
    try {
      test::addBook(container, c.entry, bytesOf("text"));
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const tools::ContainerError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::readBytes(container), before) << c.message;
  }
  // The refusals left no temporary file beside the container either.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"1209.vbd"});
}

TEST_F(ContainerWriterTest, AFileThatIsNoContainerIsLeftAlone) {
  // Shorter than the four-byte magic, a wrong fourth byte, and empty. An empty file is refused,
  // unlike a missing one, which the writer creates.
  const Bytes cases[] = {bytesOf("VBD"), bytesOf("VBD2 and more"), bytesOf("")};
  for (const Bytes& bytes : cases) {
    test::writeBytes(container, bytes);
    EXPECT_THROW(test::addBook(container, {"id", {}}, bytesOf("text")), tools::ContainerError);
    EXPECT_EQ(test::readBytes(container), bytes);
  }
  std::filesystem::remove(container);
  std::filesystem::create_directory(container);
  EXPECT_THROW(test::addBook(container, {"id", {}}, bytesOf("text")), tools::ContainerError);
}

TEST_F(ContainerWriterTest, AFailedWriteLeavesTheOldContainerWhole) {
  test::addBook(container, {"kept", {"line"}}, test::generateRussianProse(5000, 1));
  const Bytes before = test::readBytes(container);
  {
    // Leaves 100 bytes beyond the old container's size, far less than the new book needs. The
    // block ends the limit's scope before the checks below.
    test::FileSizeLimit limit(before.size() + 100);
    try {
      test::addBook(container, {"new", {}}, test::generateRussianProse(50000, 2));
      ADD_FAILURE() << "the write did not fail";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("cannot write"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(test::readBytes(container), before);
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"1209.vbd"});
  // The applet's scan still finds the old book and no second one.
  EXPECT_TRUE(findBookByIndex(1, false));
  EXPECT_FALSE(findBookByIndex(2, false));
}

TEST_F(ContainerWriterTest, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // A folder in the way: the rename over it fails once the new bytes are written and flushed.
  const std::filesystem::path target = folder / "busy";
  std::filesystem::create_directory(target);
  test::writeBytes(target / "inside", {1, 2, 3});
  const Bytes bytes = bytesOf("new contents");
  EXPECT_THROW(tools::replaceFileAtomically(target, bytes), std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(test::readBytes(target / "inside"), (Bytes{1, 2, 3}));
  // A temporary file left beside the target would show up in this listing.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"busy"});
}

TEST_F(ContainerWriterTest, ReplacingKeepsTheFilesMode) {
  const std::filesystem::path path = folder / "file";
  test::writeBytes(path, {1});
  ::chmod(path.c_str(), 0640);
  // The replacement is a new file renamed over the old one, so the mode has to be carried across;
  // 0640 differs from the usual defaults of 0600 and 0644, which would not pass by chance.
  tools::replaceFileAtomically(path, bytesOf("two"));
  EXPECT_EQ(test::readBytes(path), bytesOf("two"));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace vexo
