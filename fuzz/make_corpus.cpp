// Writes the fuzz targets' seed corpus from the test fixtures: a few small inputs per target, in
// the chunk framing of fuzz_support.h. Run as: vexobook_fuzz_corpus fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/record_store.h"
#include "support/library_builder.h"
#include "tools/russian_prose.h"

namespace vexo::fuzz {
namespace {

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

Bytes compressed(const std::string& text) {
  const Bytes bytes = bytesOf(text);
  return tools::compressBytes(bytes);
}

std::string prose(std::size_t size, std::uint64_t seed) {
  const Bytes text = tools::generateRussianProse(size, seed);
  return {text.begin(), text.end()};
}

// The bytes the applet fuzzer reads as these keys (see stepOf there).
Bytes keyBytes(const std::string& script) {
  const std::string names = "0123456789*#";
  Bytes bytes;
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t end = std::min(script.find(' ', at), script.size());
    const std::string token = script.substr(at, end - at);
    at = end + 1;
    if (token.empty()) continue;
    if (token.size() == 1 && names.find(token[0]) != std::string::npos) {
      bytes.push_back(static_cast<std::uint8_t>(names.find(token[0])));
    } else if (token == "next") {
      bytes.push_back(12);
    } else if (token == "prev") {
      bytes.push_back(13);
    } else if (token == "select") {
      bytes.push_back(14);
    } else if (token == "back") {
      bytes.push_back(15);
    } else if (token == "relaunch") {
      bytes.push_back(16);
    }
  }
  return bytes;
}

Bytes storeOf(const std::vector<Bytes>& records, const Bytes& prefix = {}) {
  Bytes file = prefix;
  for (const Bytes& record : records) {
    const auto length = static_cast<std::uint16_t>(record.size());
    for (int i = 0; i < 2; ++i) {
      file.push_back(static_cast<std::uint8_t>(length));
      file.push_back(static_cast<std::uint8_t>(length >> 8));
    }
    file.insert(file.end(), record.begin(), record.end());
  }
  const auto directory = static_cast<std::uint32_t>(prefix.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(directory >> (8 * i)));
  file.insert(file.end(), std::begin(kRecordStoreMagic), std::end(kRecordStoreMagic));
  return file;
}

Bytes stateRecord(std::uint32_t screen, const std::string& selected, const std::string& reading,
                  std::int32_t topLine, std::size_t length) {
  SavedState state{};
  state.state = screen;
  std::copy(selected.begin(), selected.end(), state.selectedBookId);
  std::copy(reading.begin(), reading.end(), state.position.bookId);
  state.position.topLine = topLine;
  for (std::int32_t n = 1; n <= 8; n += 3) {
    std::copy(reading.begin(), reading.end(), state.slots[n - 1].bookId);
    state.slots[n - 1].topLine = n * 5;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&state);
  return {bytes, bytes + length};
}

Bytes extensionRecord(const std::string& id, std::int32_t topLine) {
  SavedStateExtension extension{};
  extension.version = kExtensionVersion;
  std::copy(id.begin(), id.end(), extension.slot9.bookId);
  extension.slot9.topLine = topLine;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&extension);
  return {bytes, bytes + sizeof extension};
}

class Corpus {
 public:
  explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}
  void write(const std::string& target, const std::string& name, const Bytes& input) const {
    const std::filesystem::path folder = root_ / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }

 private:
  std::filesystem::path root_;
};

Bytes input(std::initializer_list<std::pair<std::uint8_t, Bytes>> chunks) {
  Bytes bytes;
  for (const auto& [tag, contents] : chunks) appendChunk(bytes, tag, contents);
  return bytes;
}

const test::TestBook kFirst{"first", "Numbered", "lines", "", "forty", test::numberedLines(40)};
const test::TestBook kSecond{"second", "Proza", "", "", "", prose(1500, 7)};
const test::TestBook kThird{"third", "Short", "", "", "", "One line"};

void writeDecoderSeeds(const Corpus& corpus) {
  const Bytes moves = {0, 1, 1, 0, 2, 3, 5, 4, 1, 0};
  corpus.write("decoder", "numbered-lines", input({{0, compressed(test::numberedLines(60, true))}, {kOperationsTag, moves}}));
  corpus.write("decoder", "prose", input({{0, compressed(prose(3000, 3))}, {kOperationsTag, moves}}));
  corpus.write("decoder", "empty-text", input({{0, compressed("")}, {kOperationsTag, {0, 1, 5}}}));
  Bytes cut = compressed(prose(800, 5));
  cut.resize(cut.size() / 2);
  corpus.write("decoder", "cut-stream", input({{0, cut}, {kOperationsTag, {0, 5, 3, 2}}}));
}

void writeLibraryScanSeeds(const Corpus& corpus) {
  corpus.write("library_scan", "two-containers",
               input({{0, test::containerBytes({kFirst, kThird})}, {2, test::containerBytes({kSecond})},
                      {kOperationsTag, {0, 1, 1, 0, 2, 2}}}));
  Bytes limits = test::containerBytes({{"123456789", "1234567890123456789", "", "", "", "x"}});
  const Bytes rejected = test::containerBytes({{"0123456789", "too long id", "", "", "", "y"}});
  limits.insert(limits.end(), rejected.begin() + 4, rejected.end());
  corpus.write("library_scan", "field-limits", input({{0, limits}, {1, bytesOf("VBD1")}, {3, bytesOf("VB")}}));
  Bytes cut = test::containerBytes({kFirst, kSecond});
  cut.resize(cut.size() - 700);
  corpus.write("library_scan", "cut-data", input({{5, cut}, {20, test::containerBytes({kFirst})}}));
}

void writeSavedStateSeeds(const Corpus& corpus) {
  const Bytes saves = {0, 'a', 'b', 0, 0, 0, 0, 7, 0, 0, 0, 2, 1, 'c', 0, 0, 0, 0, 0, 9, 0, 0, 0,
                       3, 0x82, 'd', 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 40, 0};
  corpus.write("saved_state", "no-file", input({{kOperationsTag, saves}}));
  corpus.write("saved_state", "state-and-slot9",
               input({{kStateTag, storeOf({stateRecord(5, "first", "second", 57, 176), extensionRecord("third", 9)})},
                      {kOperationsTag, saves}}));
  corpus.write("saved_state", "short-record",
               input({{kStateTag, storeOf({stateRecord(4, "first", "", 0, 16)})}, {kOperationsTag, saves}}));
  corpus.write("saved_state", "bookmarks-without-record1",
               input({{kStateTag, storeOf({stateRecord(5, "first", "first", 12, 176)}, {1, 2, 3, 4, 5})},
                      {kOperationsTag, {0x80, 'n', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8, 30, 0}}}));
}

void writeAppletSeeds(const Corpus& corpus) {
  const Bytes library = test::containerBytes({kFirst, kSecond});
  corpus.write("applet", "read-and-bookmark",
               input({{0, library}, {2, test::containerBytes({kThird})},
                      {kKeysTag, keyBytes("next select 5 * 2 4 6 1 relaunch * 9 back next # 2 relaunch # 9 3")}}));
  corpus.write("applet", "no-books", input({{kKeysTag, keyBytes("next select # 1 0 prev relaunch")}}));
  corpus.write("applet", "resume-saved-state",
               input({{0, library},
                      {kStateTag, storeOf({stateRecord(5, "first", "second", 20, 176), extensionRecord("first", 3)})},
                      {kKeysTag, keyBytes("2 # 9 back relaunch select 6 prev")}}));
  corpus.write("applet", "books-gone",
               input({{4, test::containerBytes({kThird})},
                      {kStateTag, storeOf({stateRecord(4, "first", "first", 3, 176)})},
                      {kKeysTag, keyBytes("# 1 next select back relaunch")}}));
}

}  // namespace
}  // namespace vexo::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const vexo::fuzz::Corpus corpus(argv[1]);
  vexo::fuzz::writeDecoderSeeds(corpus);
  vexo::fuzz::writeLibraryScanSeeds(corpus);
  vexo::fuzz::writeSavedStateSeeds(corpus);
  vexo::fuzz::writeAppletSeeds(corpus);
  return 0;
}
