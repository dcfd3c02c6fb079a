/*
 * Plans faults on a file store and checks what its files then deliver and hold. Each test plans
 * through files.faults(), then opens, reads and writes as a program would, and compares the bytes
 * with a worked result. A range such as {2, 1} gives the first call hit and how many are hit,
 * counted from the moment of planning. The last test records writes and replays them cut short at
 * each byte.
 */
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

// Runs each test twice, on disk and in memory, so both kinds of storage have to behave alike under
// the same faults.
class FileStoreFaults : public ::testing::TestWithParam<bool> {
 protected:
  FileStoreFaults() {
    // The switch to memory comes before the first contents are set, so the starting file already
    // lives there.
    if (GetParam()) files.keepInMemory();
    files.setContents(kFile, Bytes{1, 2, 3, 4, 5, 6});
  }
  // Makes a single read call and cuts the buffer to what was delivered, so a short read shows as a
  // shorter result.
  Bytes readAll(HostWord handle, std::size_t count) {
    Bytes bytes(count, 0);
    bytes.resize(static_cast<std::size_t>(files.read(handle, bytes)));
    return bytes;
  }
  // One call is exactly one open and one write, which the tests rely on when they count calls.
  void writeAt(std::uint32_t offset, const Bytes& bytes) {
    const HostWord handle = files.open(kFile, 8);
    files.seek(handle, offset, 0);
    files.write(handle, bytes);
    files.close(handle);
  }

  // Has to be declared before the store: members are built in this order and destroyed in reverse,
  // so the folder outlives the store that uses it.
  test::TempFolder folder;
  FileStore files{folder.path()};
};

TEST_P(FileStoreFaults, OpensFailInTheirRangeOnly) {
  // Only the second open fails. It still gives a handle, which reads nothing and is closed like
  // the others, and it is counted among the three opens.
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
  // Counted from here, so it hits the next write although that is the file's second. Of {7, 7}
  // only the first byte is stored, at offset 1.
  files.faults().shortenWrites(kFile, 1, {1, 1});
  writeAt(1, {7, 7});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 7, 3, 4, 5, 6}));
  // Two bytes of room: the bytes over old ones need none, two more extend the file.
  files.faults().limitFreeSpace(2);
  writeAt(4, {8, 8, 8, 8, 8});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 7, 3, 4, 8, 8, 8, 8}));
  // The room is used up by now, so a write that starts at the end stores nothing.
  writeAt(8, {5});
  EXPECT_EQ(files.size(kFile), 8u);
}

// Faults that cover the same call all count it: the tightest limit holds, and each fault's
// range is counted from its own planning, whichever other fault hit first.
TEST_P(FileStoreFaults, OverlappingFaultsEachCountEveryCallAndTheTightestLimitHolds) {
  // Forty bytes are more than the 19 that the six reads deliver, so the end of the file never
  // shortens one.
  files.setContents(kFile, Bytes(40, 1));
  files.setContents(kFile + 1, Bytes(40, 2));
  files.faults().shortenReads(kFile, 1, {1, 2});
  files.faults().shortenReads(kFile, 3, {2, 2});
  files.faults().shortenReads(kAnyFile, 4, {5, 1});
  files.faults().shortenReads(kFile + 1, 2, {1, 1});
  const HostWord handle = files.open(kFile, 1);
  // Reads 1 and 2 are held to 1 byte, the second also by the limit of 3, which alone covers read
  // 3. Read 5 meets the limit of 4 for all files; reads 4 and 6 are free.
  for (const std::size_t delivered : {1u, 1u, 3u, 5u, 4u, 5u}) {
    EXPECT_EQ(readAll(handle, 5).size(), delivered);
  }
  files.close(handle);
  const HostWord other = files.open(kFile + 1, 1);
  EXPECT_EQ(readAll(other, 5).size(), 2u);  // its first read: the reads of kFile were not its
  EXPECT_EQ(readAll(other, 5).size(), 5u);
  files.close(other);
}

// A write continues where the handle stands: after what the last write stored (a short write
// stores less), and where a read or a seek left it.
TEST_P(FileStoreFaults, WritesAndReadsOfOneHandleGoOnWhereTheLastEnded) {
  files.faults().shortenWrites(kFile, 1, {2, 1});
  const HostWord handle = files.open(kFile, 8);
  EXPECT_EQ(files.write(handle, Bytes{7, 7}), 2);
  EXPECT_EQ(files.write(handle, Bytes{8, 8}), 1);
  EXPECT_EQ(readAll(handle, 1), Bytes{4});
  EXPECT_EQ(files.write(handle, Bytes{9}), 1);
  // Origin 1 counts from the current position: the handle stands at 5 after the 9 and moves to 6,
  // the end. Origin 2 below counts from the end, by then 7.
  files.seek(handle, 1, 1);
  EXPECT_EQ(files.write(handle, Bytes{6}), 1);
  files.seek(handle, 0, 2);
  EXPECT_EQ(files.write(handle, Bytes{5, 5}), 2);
  files.close(handle);
  EXPECT_EQ(files.contents(kFile), Bytes({7, 7, 8, 4, 9, 6, 6, 5, 5}));
}

TEST_P(FileStoreFaults, AWritePastTheEndFillsTheGapWithZeros) {
  writeAt(8, {7});
  EXPECT_EQ(files.contents(kFile), Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7}));
}

TEST_P(FileStoreFaults, FilesChangeOrVanishBeforeTheirPlannedOpen) {
  // The number is the open before which the change is made. The pair names the file and its new
  // contents, where nullopt removes it.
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

// A planned change is made once: what is written after it stays.
TEST_P(FileStoreFaults, APlannedChangeIsMadeOnlyBeforeItsOwnOpen) {
  // The open inside writeAt triggers the change, so the 9 lands on {4, 4}. Were the change
  // repeated at the next open, the 9 would be lost.
  files.faults().changeBeforeOpen(kFile, 1, {kFile, Bytes{4, 4}});
  writeAt(0, {9});
  const HostWord handle = files.open(kFile, 1);
  EXPECT_EQ(readAll(handle, 8), Bytes({9, 4}));
  files.close(handle);
}

TEST_P(FileStoreFaults, AVanishedFileStaysReadableThroughItsOpenHandle) {
  const HostWord handle = files.open(kFile, 1);
  files.removeFile(kFile);
  EXPECT_FALSE(files.contents(kFile).has_value());
  EXPECT_EQ(readAll(handle, 3), Bytes({1, 2, 3}));
  files.close(handle);
}

TEST_P(FileStoreFaults, RecordedWritesReplayCutAtAnyByte) {
  // The replay starts from this copy, so it has to be taken before the first recorded write.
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
  // The cut counts logged bytes across writes: 3 takes the whole first write, which extends the
  // file to seven bytes, and 4 adds the 9 at the start.
  for (std::size_t cut = 0; cut < std::size(cuts); ++cut) {
    EXPECT_EQ(replayWrites(before, files.writeLog(), cut), cuts[cut]) << cut;
  }
}

// Names the two runs OnDisk and InMemory in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, FileStoreFaults, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                           return std::string(paramInfo.param ? "InMemory" : "OnDisk");
                         });

}  // namespace
}  // namespace vexo::sim
