/*
 * Checks path classification and the opening of regular files against real entries made in a
 * temporary folder. The first test compares the kind and the wording reported for files, links,
 * special files and absent names. The second reads through a descriptor the opener returned, then
 * expects exceptions for a FIFO, an absent name and a device.
 */
#include "common/path_kinds.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"

namespace vexo {
namespace {

TEST(PathKinds, NameWhatAPathIsWithoutOpeningIt) {
  test::TempFolder folder;
  test::writeBytes(folder / "file", test::bytesOf("text"));
  std::filesystem::create_symlink("file", folder / "link-to-file");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "folder");
  // A relative link target is resolved from the link's own folder, so this one leads to nothing.
  std::filesystem::create_symlink("nowhere", folder / "dangling");
  std::filesystem::create_symlink("loop-b", folder / "loop-a");
  std::filesystem::create_symlink("loop-a", folder / "loop-b");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (folder / "socket").string();
  // Strictly less, because the copy below also takes the terminating null.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding alone creates the socket's entry in the folder; nothing has to listen or connect.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::filesystem::path path;
    common::PathKind kind;
    // Empty for regular files and missing paths; only the other kinds are put into words.
    std::string what;
  } cases[] = {
      {folder / "file", common::PathKind::RegularFile, ""},
      {folder / "link-to-file", common::PathKind::RegularFile, ""},
      {folder / "none", common::PathKind::Missing, ""},
      {folder / "none" / "deeper", common::PathKind::Missing, ""},
      {folder / "file" / "deeper", common::PathKind::Missing, ""},
      {folder / "fifo", common::PathKind::Other, "a FIFO"},
      {folder / "folder", common::PathKind::Other, "a folder"},
      {folder / "socket", common::PathKind::Other, "a socket"},
      {"/dev/null", common::PathKind::Other, "a character device"},
      {folder / "dangling", common::PathKind::Other, "a symbolic link to a missing file"},
      {folder / "loop-a", common::PathKind::Other, "a loop of symbolic links"},
  };
  for (const auto& c : cases) {
    const common::PathDescription description = common::describePath(c.path);
    EXPECT_EQ(description.kind, c.kind) << c.path;
    EXPECT_EQ(description.what, c.what) << c.path;
  }
  ::close(listener);
}

// The FIFO has no writer, so a plain blocking open for reading would hang here instead of failing.
TEST(PathKinds, OpeningARegularFileNeverWaitsOnAFifo) {
  test::TempFolder folder;
  test::writeBytes(folder / "file", test::bytesOf("text"));
  const int descriptor = common::openRegularFile(folder / "file");
  char bytes[8] = {};
  EXPECT_EQ(::read(descriptor, bytes, sizeof bytes), 4);
  ::close(descriptor);

  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  for (const char* name : {"fifo", "none"}) {
    try {
      ::close(common::openRegularFile(folder / name));
      ADD_FAILURE() << name << " was opened";
    } catch (const std::runtime_error& error) {
      // Searching back from position 0 can match only at the start, so this checks the message's
      // prefix and leaves the rest free.
      EXPECT_EQ(std::string(error.what()).rfind("cannot read " + (folder / name).string(), 0), 0u)
          << error.what();
    }
  }
  EXPECT_THROW(common::openRegularFile("/dev/null"), std::runtime_error);
}

}  // namespace
}  // namespace vexo
