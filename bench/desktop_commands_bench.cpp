// The book commands as whole runs, each beside its classic peer on the same bytes, by the wall
// clock: `vexobook decompress` of a 30 MiB stream beside lhasa extracting that stream as an -lh1-
// member, and `vexobook add` of a 30 MiB code page 1251 text beside the classic encoder's own
// program (bench/classic_lzhuf_tool.cpp) compressing it. The peak memory of each run is a
// counter. Making the files takes a while the first time.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/lh1_archive.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo {
namespace {

constexpr std::size_t kTextBytes = std::size_t{30} << 20;
// Prose of this length makes a stream of about 30 MiB.
constexpr std::size_t kProseForStream = 80800000;
constexpr const char* kGnuTime = "/usr/bin/time";

struct Files {
  Files() {
    const std::vector<std::uint8_t> prose = test::generateRussianProse(kProseForStream, 7);
    const std::vector<std::uint8_t> bytes = tools::compressBytes(prose);
    test::writeBytes(stream, bytes);
    test::writeBytes(archive, test::lh1Archive("book.txt", prose, bytes));
    streamTextBytes = static_cast<std::int64_t>(prose.size());
    test::writeBytes(text, test::generateRussianProse(kTextBytes, 8));
  }

  test::TempFolder folder;
  std::filesystem::path stream = folder / "book.lzs";
  std::filesystem::path archive = folder / "book.lzh";
  std::filesystem::path text = folder / "book.txt";
  std::int64_t streamTextBytes = 0;
};

const Files& files() {
  static const Files made;
  return made;
}

struct Run {
  bool succeeded;
  double peakMiB;  // 0 when it cannot be told
};

// Runs a program to its end, its output thrown away. GNU time, when there is one, tells the
// program's own peak memory: a child forked from this process would count this one's pages too.
Run run(std::vector<std::string> arguments, const std::filesystem::path& scratch) {
  const std::filesystem::path peakFile = scratch / "peak.txt";
  const bool timed = std::filesystem::exists(kGnuTime);
  if (timed) arguments.insert(arguments.begin(), {kGnuTime, "-f", "%M", "-o", peakFile.string()});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return {false, 0};
  const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!timed || !succeeded) return {succeeded, 0};
  std::ifstream peak(peakFile);
  double kibibytes = 0;
  peak >> kibibytes;
  return {true, kibibytes / 1024.0};
}

void timeRuns(benchmark::State& state, const std::vector<std::string>& arguments,
              std::int64_t bytes, const std::function<void()>& before = {}) {
  const Files& f = files();
  double peak = 0;
  for (auto _ : state) {
    if (before) {
      state.PauseTiming();
      before();
      state.ResumeTiming();
    }
    const Run result = run(arguments, f.folder.path());
    if (!result.succeeded) {
      state.SkipWithError(("failed: " + arguments[0]).c_str());
      return;
    }
    peak = std::max(peak, result.peakMiB);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  if (peak > 0) state.counters["peak_MiB"] = peak;
}

void BM_DecompressCommand(benchmark::State& state) {
  const Files& f = files();
  timeRuns(state, {VEXO_CLI_PATH, "decompress", f.stream.string(), (f.folder / "out.txt").string()},
           f.streamTextBytes);
}
BENCHMARK(BM_DecompressCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LhasaExtract(benchmark::State& state) {
  const Files& f = files();
  timeRuns(state, {"lhasa", "xqfw=" + (f.folder / "lhasa").string(), f.archive.string()},
           f.streamTextBytes);
}
BENCHMARK(BM_LhasaExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AddCommand(benchmark::State& state) {
  const Files& f = files();
  const std::filesystem::path library = f.folder / "library";
  timeRuns(state, {VEXO_CLI_PATH, "add", "-q", library.string(), f.text.string()},
           static_cast<std::int64_t>(kTextBytes), [&library] {
             std::filesystem::remove_all(library);
             std::filesystem::create_directory(library);
           });
}
BENCHMARK(BM_AddCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ClassicEncoderProgram(benchmark::State& state) {
  const Files& f = files();
  timeRuns(state, {VEXO_CLASSIC_LZHUF_PATH, f.text.string(), (f.folder / "classic.lzs").string()},
           static_cast<std::int64_t>(kTextBytes));
}
BENCHMARK(BM_ClassicEncoderProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace vexo
