#include "sim/firmware/fault_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/firmware/file_store.h"
#include "tests/support/temp_folder.h"

namespace vexo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int32_t kFile = 0x1209;

class FileStoreFaults : public ::testing::TestWithParam<bool> {
 protected:
  FileStoreFaults() {
    if (GetParam()) files.keepInMemory();
    files.setContents(kFile, Bytes{1, 2, 3, 4, 5, 6});
  }
  Bytes readAll(HostWord handle, std::size_t count) {
    Bytes bytes(count, 0);
    bytes.resize(static_cast<std::size_t>(files.read(handle, bytes)));
    return bytes;
  }
  void writeAt(std::uint32_t offset, const Bytes& bytes) {
    const HostWord handle = files.open(kFile, 8);
    files.seek(handle, offset, 0);
    files.write(handle, bytes);
    files.close(handle);
  }

  test::TempFolder folder;
  FileStore files{folder.path()};
};

TEST_P(FileStoreFaults, OpensFailInTheirRangeOnly) {
  files.faults().failOpens(kFile, {2, 1});
  for (const bool fails : {false, true, false}) {
    const HostWord handle = files.open(kFile, 1);
    EXPECT_EQ(readAll(handle, 2), fails ? Bytes{} : Bytes({1, 2}));
    files.close(handle);
  }
  EXPECT_EQ(files.openCount(kFile), 3u);
}

TEST_P(FileStoreFaults, ShortReadsDeliverAtMostTheirLimit) {
  files.faults().shortenReads(kFile, 2);
  const HostWord handle = files.open(kFile, 1);
  EXPECT_EQ(readAll(handle, 5), Bytes({1, 2}));
  EXPECT_EQ(readAll(handle, 5), Bytes({3, 4}));
  files.close(handle);
}

TEST_P(FileStoreFaults, FailedShortAndFullDiskWritesStoreWhatTheyMay) {
  files.faults().failWrites(kFile, {1, 1});
  writeAt(0, {9, 9});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 2, 3, 4, 5, 6}));
  files.faults().shortenWrites(kFile, 1, {1, 1});
  writeAt(1, {7, 7});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 7, 3, 4, 5, 6}));
  // Two bytes of room: the bytes over old ones need none, two more extend the file.
  files.faults().limitFreeSpace(2);
  writeAt(4, {8, 8, 8, 8, 8});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 7, 3, 4, 8, 8, 8, 8}));
  writeAt(8, {5});
  EXPECT_EQ(files.size(kFile), 8u);
}

TEST_P(FileStoreFaults, AWritePastTheEndFillsTheGapWithZeros) {
  writeAt(8, {7});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7}));
}

TEST_P(FileStoreFaults, FilesChangeOrVanishBeforeTheirPlannedOpen) {
  files.faults().changeBeforeOpen(kFile, 2, {kFile, Bytes{4, 4}});
  files.faults().changeBeforeOpen(kFile, 3, {kFile, std::nullopt});
  HostWord handle = files.open(kFile, 1);
  EXPECT_EQ(readAll(handle, 8), Bytes({1, 2, 3, 4, 5, 6}));
  files.close(handle);
  handle = files.open(kFile, 1);
  EXPECT_EQ(readAll(handle, 8), Bytes({4, 4}));
  files.close(handle);
  handle = files.open(kFile, 1);
  EXPECT_EQ(readAll(handle, 8), Bytes{});
  files.close(handle);
  EXPECT_EQ(files.size(kFile), 0u);
}

TEST_P(FileStoreFaults, AVanishedFileStaysReadableThroughItsOpenHandle) {
  const HostWord handle = files.open(kFile, 1);
  files.removeFile(kFile);
  EXPECT_FALSE(files.contents(kFile).has_value());
  EXPECT_EQ(readAll(handle, 3), Bytes({1, 2, 3}));
  files.close(handle);
}

TEST_P(FileStoreFaults, RecordedWritesReplayCutAtAnyByte) {
  const Bytes before = *files.contents(kFile);
  files.recordWrites(true);
  writeAt(4, {7, 7, 7});
  writeAt(0, {9});
  files.recordWrites(false);
  writeAt(0, {5});  // not recorded
  ASSERT_EQ(files.writeLog().size(), 2u);
  EXPECT_EQ(files.writeLog()[0].offset, 4u);
  EXPECT_EQ(loggedBytes(files.writeLog()), 4u);
  const Bytes cuts[] = {{1, 2, 3, 4, 5, 6},
                        {1, 2, 3, 4, 7, 6},
                        {1, 2, 3, 4, 7, 7},
                        {1, 2, 3, 4, 7, 7, 7},
                        {9, 2, 3, 4, 7, 7, 7}};
  for (std::size_t cut = 0; cut < std::size(cuts); ++cut) {
    EXPECT_EQ(replayWrites(before, files.writeLog(), cut), cuts[cut]) << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, FileStoreFaults, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                           return std::string(paramInfo.param ? "InMemory" : "OnDisk");
                         });

}  // namespace
}  // namespace vexo::sim
