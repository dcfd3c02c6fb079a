#include "sim/firmware/file_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "host/services.h"
#include "tests/support/temp_folder.h"

namespace vexo {
namespace {

constexpr std::int32_t kFileId = 0x1209;

enum class Kind { ReadOnDisk, UpdateOnDisk, ReadInMemory };

std::vector<std::uint8_t> fileBytes() {
  std::mt19937 random(3);
  std::vector<std::uint8_t> bytes(300000);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Reads of every size, from one byte to more than the store reads ahead, between seeks from the
// start, from the current position and from the end, within what was just read and far from it,
// and past the end: each delivers what a plain file delivers at its position.
TEST(FileStore, ReadsAndSeeksDeliverTheFilesBytesWhereverTheyLive) {
  const std::vector<std::uint8_t> bytes = fileBytes();
  const struct Step {
    std::uint32_t seek;
    std::int32_t origin;  // -1: no seek, just the read
    std::size_t read;
  } steps[] = {
      {0, -1, 1},      {0, -1, 3},         {0, -1, 4096},     {0, -1, 5000},  {10, 0, 7},
      {0, -1, 70000},  {100, 1, 1},        {0, -1, 200000},   {5, 0, 64},     {9000, 0, 100},
      {0, -1, 8192},   {2000, 1, 20000},   {100, 2, 50},      {299990, 0, 1}, {0, -1, 100},
      {299000, 0, 64}, {400000, 0, 10},    {0, 2, 1},         {0, 0, 150000}, {1, 1, 150000},
      {123456, 0, 1},  {123000, 0, 65536}, {70000, 0, 70000}, {0, 0, 300001},
  };
  for (const Kind kind : {Kind::ReadOnDisk, Kind::UpdateOnDisk, Kind::ReadInMemory}) {
    test::TempFolder folder;
    sim::FileStore store(folder.path());
    if (kind == Kind::ReadInMemory) {
      store.keepInMemory();
      store.setContents(kFileId, bytes);
    } else {
      test::writeBytes(folder / "1209.vbd", bytes);
    }
    const HostWord handle =
        store.open(kFileId, kind == Kind::UpdateOnDisk ? kFileModeUpdate : kFileModeRead);
    std::uint64_t position = 0;
    for (std::size_t s = 0; s < std::size(steps); ++s) {
      const Step& step = steps[s];
      if (step.origin >= 0) {
        store.seek(handle, step.seek, step.origin);
        position = step.seek + (step.origin == 1 ? position : step.origin == 2 ? bytes.size() : 0);
      }
      std::vector<std::uint8_t> buffer(step.read, 0xEE);
      const std::int32_t delivered = store.read(handle, buffer);
      const std::uint64_t expected =
          position >= bytes.size() ? 0
                                   : std::min<std::uint64_t>(step.read, bytes.size() - position);
      ASSERT_EQ(static_cast<std::uint64_t>(delivered), expected)
          << "kind " << static_cast<int>(kind) << ", step " << s;
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + delivered,
                             bytes.begin() + static_cast<std::ptrdiff_t>(position)))
          << "kind " << static_cast<int>(kind) << ", step " << s;
      position += static_cast<std::uint64_t>(delivered);
    }
    store.close(handle);
    EXPECT_EQ(store.openHandleCount(), 0u);
  }
}

// A handle once closed reads nothing, even right after the reads it kept at hand.
TEST(FileStore, AClosedHandleReadsNothing) {
  test::TempFolder folder;
  test::writeBytes(folder / "1209.vbd", {1, 2, 3, 4});
  sim::FileStore store(folder.path());
  const HostWord first = store.open(kFileId, kFileModeRead);
  const HostWord second = store.open(kFileId, kFileModeRead);
  std::uint8_t byte = 0;
  EXPECT_EQ(store.read(first, {&byte, 1}), 1);
  store.close(first);
  EXPECT_EQ(store.read(first, {&byte, 1}), 0);
  EXPECT_EQ(store.read(second, {&byte, 1}), 1);
  EXPECT_EQ(byte, 1);
}

// A FIFO put in a file's place once the reader runs (the names were checked at its start) is no
// file: opened in either mode, or read whole, it neither blocks nor delivers anything.
TEST(FileStore, WhatIsNoRegularFileIsNoFile) {
  test::TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "1209.vbd").c_str(), 0644), 0);
  sim::FileStore store(folder.path());
  for (const std::int32_t mode : {kFileModeRead, kFileModeUpdate}) {
    const HostWord handle = store.open(kFileId, mode);
    std::uint8_t byte = 0;
    EXPECT_EQ(store.read(handle, {&byte, 1}), 0) << mode;
    EXPECT_EQ(store.write(handle, {&byte, 1}), 0) << mode;
    store.close(handle);
  }
  EXPECT_FALSE(store.contents(kFileId));
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "1209.vbd"));
}

// A state store that is a symbolic link, to a file or to where one would be, is never written
// through: the file it names stays as it was, or is not made. A container read through a link
// delivers the file it names.
TEST(FileStore, AnUpdateFollowsNoLinkAndAReadDoes) {
  test::TempFolder folder;
  test::TempFolder elsewhere;
  test::writeBytes(elsewhere / "notes.txt", {'m', 'i', 'n', 'e'});
  test::writeBytes(elsewhere / "books.vbd", {'V', 'B', 'D', '1'});
  std::filesystem::create_symlink(elsewhere / "books.vbd", folder / "1209.vbd");
  sim::FileStore store(folder.path());
  const std::uint8_t saved[] = {1, 2, 3};
  for (const char* target : {"notes.txt", "made.txt"}) {
    std::filesystem::remove(folder / "state.rms");
    std::filesystem::create_symlink(elsewhere / target, folder / "state.rms");
    const HostWord handle = store.open(sim::kStateFileId, kFileModeUpdate);
    EXPECT_EQ(store.write(handle, saved), 0) << target;
    store.close(handle);
  }
  EXPECT_EQ(test::readBytes(elsewhere / "notes.txt"),
            (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "made.txt"));
  EXPECT_EQ(store.contents(kFileId), (std::vector<std::uint8_t>{'V', 'B', 'D', '1'}));
}

}  // namespace
}  // namespace vexo
