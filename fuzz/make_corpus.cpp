// Writes the fuzz targets' seed corpus from the test fixtures: a few small inputs per target, in
// the chunk framing of fuzz_support.h. Run as: vexobook_fuzz_corpus fuzz/corpus
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "fuzz/fuzz_support.h"
#include "storage/record_store.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/epub_writer.h"
#include "tests/support/library_builder.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/russian_prose.h"
#include "tests/support/state_copy.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "text/adaptive_huffman_tree.h"
#include "tools/codec/lzhuf_encoder.h"

namespace vexo::fuzz {
namespace {

// Conversion to an unsigned byte works modulo 256, so characters above 0x7F keep their bit pattern
// even where char is signed.
Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

Bytes compressed(const std::string& text) {
  const Bytes bytes = bytesOf(text);
  return tools::compressBytes(bytes);
}

// The first adaptive Huffman tree rebuild comes after this many symbols: the root's count starts
// at one per symbol and the rebuild is due when it reaches 0x8000.
constexpr std::size_t kSymbolsBeforeTheFirstRebuild =
    static_cast<std::size_t>(kMaxFreq) - static_cast<std::size_t>(kSymbolCount);

// A seed meant to reach the tree rebuild that does not is a mistake in this program.
void requireRebuild(std::uint32_t rebuildCount, const char* seed) {
  // Both callers get here before their seed is written, so a failing seed leaves no new file,
  // though seeds written earlier in the run remain.
  if (rebuildCount == 0) {
    std::fprintf(stderr, "seed %s does not reach the tree rebuild\n", seed);
    std::exit(1);
  }
}

// Deterministic bytes for seeds: a linear congruential generator's high bits.
class SeedBytes {
 public:
  explicit SeedBytes(std::uint32_t seed) : state_(seed) {}
  std::uint8_t next() {
    // The arithmetic wraps modulo 2^32 by design. The low bits of such a generator repeat after
    // short periods, so next() hands out the top 8.
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state_ >> 24);
  }

 private:
  std::uint32_t state_;
};

// Words of 'a' with now and then an 'o', spaces and CR line ends: a text of few distinct bytes,
// so that coded as literals alone each costs little more than a bit.
Bytes wordsOfA(std::size_t size) {
  // The fixed seed makes the same text on every run, so the corpus does not change between runs.
  SeedBytes random(5);
  Bytes text;
  while (text.size() < size) {
    const std::uint8_t roll = random.next();
    // Of the 256 equally wide values, 200 give an 'a', 15 an 'o', 35 a space and the last 6 a CR.
    if (roll < 200) {
      text.push_back('a');
    } else if (roll < 215) {
      text.push_back('o');
    } else if (roll < 250) {
      text.push_back(' ');
    } else {
      text.push_back('\r');
    }
  }
  return text;
}

// The LZHUF stream of the text coded as literals only, never a match, with the encoder's tree:
// far more symbols per byte of stream than the encoder would make.
Bytes literalStream(const Bytes& text, const char* seed) {
  Bytes stream;
  // The stream opens with the text's length in four bytes, lowest first: 3000 = 0x0BB8 becomes B8
  // 0B 00 00.
  for (int shift = 0; shift < 32; shift += 8)
    stream.push_back(static_cast<std::uint8_t>(text.size() >> shift));
  HuffmanFreqs freq{};
  HuffmanChildren child{};
  HuffmanParents parent{};
  const AdaptiveHuffmanTree tree{freq, child, parent};
  initHuffmanTree(tree);
  // The tree code moves its tables through this callback. memmove is used because it allows source
  // and destination to overlap.
  const auto moveBytes = [](void* dst, const void* src, std::uint32_t count) {
    std::memmove(dst, src, count);
  };
  std::uint32_t rebuildCount = 0;
  std::uint32_t pending = 0;
  int pendingBits = 0;
  for (const std::uint8_t byte : text) {
    // The code is taken from the tree as it is before this byte is counted. A decoder knows the
    // byte only after reading its code, so updating first would put the two trees out of step.
    const HuffmanCode code = huffmanCodeOf(tree, byte);
    // Bits go out from the highest used one down and fill each byte from the top.
    for (int bit = code.length - 1; bit >= 0; --bit) {
      pending = pending << 1 | static_cast<std::uint32_t>((code.bits >> bit) & 1u);
      if (++pendingBits == 8) {
        stream.push_back(static_cast<std::uint8_t>(pending));
        pending = 0;
        pendingBits = 0;
      }
    }
    // The return value tells whether this update rebuilt the tree. The count is what shows that
    // the seed does its job.
    if (updateHuffmanTree(tree, byte, moveBytes)) ++rebuildCount;
  }
  // The last, partly filled byte is moved up to the top: three pending bits 101 are shifted by 5
  // and give 0xA0. Without this the decoder would read leading zeros instead of the code.
  if (pendingBits > 0) stream.push_back(static_cast<std::uint8_t>(pending << (8 - pendingBits)));
  requireRebuild(rebuildCount, seed);
  return stream;
}

// The encoder's tree must be rebuilt while it codes the text.
void requireEncoderRebuild(const Bytes& text, const char* seed) {
  Bytes stream;
  // The encoder is given the full length before any text, so the text must be complete by now. The
  // stream it produces is dropped; the run serves only to count rebuilds.
  tools::LzhufEncoder encoder(static_cast<std::uint32_t>(text.size()),
                              [&stream](std::span<const std::uint8_t> bytes) {
                                stream.insert(stream.end(), bytes.begin(), bytes.end());
                              });
  encoder.feed(text);
  encoder.finish();
  // The count is read after finish, when the encoder has coded the whole text.
  requireRebuild(encoder.treeRebuildCount(), seed);
}

std::string prose(std::size_t size, std::uint64_t seed) {
  // The same size and seed must give the same prose for the corpus to be repeatable. The string
  // carries raw code page 1251 bytes, so it must not be treated as UTF-8.
  const Bytes text = test::generateRussianProse(size, seed);
  return {text.begin(), text.end()};
}

// The bytes the applet fuzzer reads as these keys (see stepOf there).
Bytes keyBytes(const std::string& script) {
  // A key's place in this string is its byte: '7' gives 7, '*' gives 10 and '#' gives 11. The
  // named keys below carry on from 12, so the order must stay as it is.
  const std::string names = "0123456789*#";
  Bytes bytes;
  std::size_t at = 0;
  while (at < script.size()) {
    // At the last token find returns npos, which min turns into the end of the script. `at` then
    // becomes one past the size and the loop ends.
    const std::size_t end = std::min(script.find(' ', at), script.size());
    const std::string token = script.substr(at, end - at);
    at = end + 1;
    // Two spaces in a row, or one at the end, give an empty token, which is no key.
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
      // A token that matches none of the names adds no byte and gives no message, so key names
      // must be spelled exactly.
      bytes.push_back(16);
    }
  }
  return bytes;
}

// Builds a record store: the prefix, the records one after another, then a trailer of directory
// offset and magic. Records of 176 and 20 bytes without a prefix make 4 + 176 + 4 + 20 + 8 = 212
// bytes.
Bytes storeOf(const std::vector<Bytes>& records, const Bytes& prefix = {}) {
  Bytes file = prefix;
  for (const Bytes& record : records) {
    // Capacity and used length are 16-bit fields, so a record may have at most 65535 bytes.
    const auto length = static_cast<std::uint16_t>(record.size());
    // The same length is written twice, first as the capacity and then as the used length: these
    // records are full, with no room to grow in place.
    for (int i = 0; i < 2; ++i) {
      file.push_back(static_cast<std::uint8_t>(length));
      file.push_back(static_cast<std::uint8_t>(length >> 8));
    }
    file.insert(file.end(), record.begin(), record.end());
  }
  // The list begins right behind the prefix, so the prefix length is its offset; without a prefix
  // it is 0.
  const auto directory = static_cast<std::uint32_t>(prefix.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(directory >> (8 * i)));
  file.insert(file.end(), std::begin(kRecordStoreMagic), std::end(kRecordStoreMagic));
  return file;
}

// Makes the leading `length` bytes of a saved state, so that seeds can hold a record 0 cut at any
// point. `length` must not exceed the size of SavedState.
Bytes stateRecord(std::uint32_t screen, const std::string& selected, const std::string& reading,
                  std::int32_t topLine, std::size_t length) {
  SavedState state{};
  state.state = screen;
  // The copy does not test the room, so an id must be shorter than its field; the zeros already
  // there then terminate it.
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
  // Without this version expectedLoad would ignore the record and take slot 9 from the spare block
  // of record 0.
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
    // An existing seed of the same name is replaced. Other files in the folder stay, so a renamed
    // seed leaves its old file behind.
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()),
              static_cast<std::streamsize>(input.size()));
  }

 private:
  std::filesystem::path root_;
};

Bytes input(std::initializer_list<std::pair<std::uint8_t, Bytes>> chunks) {
  Bytes bytes;
  // Chunks keep the order of the list, and appendChunk cuts contents longer than 65535 bytes.
  for (const auto& [tag, contents] : chunks) appendChunk(bytes, tag, contents);
  return bytes;
}

// The state records below refer to these books by id, so an id changed here has to be changed
// there too, or the saved positions no longer find their book.
const test::TestBook kFirst{"first", "Numbered", "lines", "", "forty", test::numberedLines(40)};
const test::TestBook kSecond{"second", "Proza", "", "", "", prose(1500, 7)};
const test::TestBook kThird{"third", "Short", "", "", "", "One line"};

void writeDecoderSeeds(const Corpus& corpus) {
  const Bytes moves = {0, 1, 1, 0, 2, 3, 5, 4, 1, 0};
  corpus.write("decoder", "numbered-lines",
               input({{0, compressed(test::numberedLines(60, true))}, {kOperationsTag, moves}}));
  corpus.write("decoder", "prose",
               input({{0, compressed(prose(3000, 3))}, {kOperationsTag, moves}}));
  // A text of no bytes still has a stream, and here the end of the text is reached before the
  // first byte.
  corpus.write("decoder", "empty-text", input({{0, compressed("")}, {kOperationsTag, {0, 1, 5}}}));
  Bytes cut = compressed(prose(800, 5));
  // Half of the stream goes, but the length at its head stays, so it announces more text than the
  // remaining bits can give.
  cut.resize(cut.size() / 2);
  corpus.write("decoder", "cut-stream", input({{0, cut}, {kOperationsTag, {0, 5, 3, 2}}}));
  // The operations come first: a fuzzer that cuts the seed to its length limit keeps them.
  const Bytes manySymbols = wordsOfA(kSymbolsBeforeTheFirstRebuild + 3000);
  corpus.write("decoder", "tree-rebuild",
               input({{kOperationsTag, {0, 5, 3, 2, 4, 0}},
                      {0, literalStream(manySymbols, "decoder/tree-rebuild")}}));
}

void writeRoundTripSeeds(const Corpus& corpus) {
  // These inputs carry no chunk framing, because the round-trip target takes all its input as the
  // text.
  corpus.write("lzhuf_round_trip", "numbered-lines", bytesOf(test::numberedLines(60, true)));
  corpus.write("lzhuf_round_trip", "prose", bytesOf(prose(3000, 3)));
  corpus.write("lzhuf_round_trip", "one-byte", bytesOf("x"));
  // Bytes that seldom repeat code as literals, one symbol each: enough of them rebuild the tree.
  SeedBytes random(9);
  // The 2000 bytes beyond the limit make up for chance matches, which code several bytes as one
  // symbol and so bring the count down.
  Bytes rebuild(kSymbolsBeforeTheFirstRebuild + 2000);
  for (std::uint8_t& byte : rebuild) byte = random.next();
  // Whether the encoder gets far enough depends on the matches it finds, so this is tested on the
  // very text that becomes the seed.
  requireEncoderRebuild(rebuild, "lzhuf_round_trip/tree-rebuild");
  corpus.write("lzhuf_round_trip", "tree-rebuild", rebuild);
}

void writeLibraryScanSeeds(const Corpus& corpus) {
  // Tags 0 and 2 leave the file between them absent, so the scan has to go on over a gap in the
  // file ids.
  corpus.write("library_scan", "two-containers",
               input({{0, test::containerBytes({kFirst, kThird})},
                      {2, test::containerBytes({kSecond})},
                      {kOperationsTag, {0, 1, 1, 0, 2, 2}}}));
  Bytes limits = test::containerBytes({{"123456789", "1234567890123456789", "", "", "", "x"}});
  const Bytes rejected = test::containerBytes({{"0123456789", "too long id", "", "", "", "y"}});
  // The second container is added without its first 4 bytes, so that its book follows the first
  // book inside one container.
  limits.insert(limits.end(), rejected.begin() + 4, rejected.end());
  // Containers 1 and 3 try the shortest cases: the four bytes of the head with no book behind
  // them, and half of that head.
  corpus.write("library_scan", "field-limits",
               input({{0, limits}, {1, bytesOf("VBD1")}, {3, bytesOf("VB")}}));
  Bytes cut = test::containerBytes({kFirst, kSecond});
  // The container must be longer than 700 bytes, or the unsigned subtraction would wrap to a huge
  // size.
  cut.resize(cut.size() - 700);
  // Tag 20 is the highest container, so an intact book in the last file follows the damaged one
  // after a long gap.
  corpus.write("library_scan", "cut-data", input({{5, cut}, {20, test::containerBytes({kFirst})}}));
}

void writeSavedStateSeeds(const Corpus& corpus) {
  // Nine zeros complete an id of ten bytes whose first character is given just before them.
  const Bytes zeros(9, 0);
  const Bytes saves = {0, 'a', 'b', 0, 0, 0,    0,   7, 0, 0, 0, 2, 1, 'c', 0, 0, 0, 0,  0,
                       9, 0,   0,   0, 3, 0x82, 'd', 0, 0, 0, 0, 0, 1, 0,   0, 0, 8, 40, 0};
  // The same operations run here without a state file, and in later seeds on a full, a short and a
  // damaged one, so the starting file is what differs.
  corpus.write("saved_state", "no-file", input({{kOperationsTag, saves}}));
  corpus.write("saved_state", "state-and-slot9",
               input({{kStateTag, storeOf({stateRecord(5, "first", "second", 57, 176),
                                           extensionRecord("third", 9)})},
                      {kOperationsTag, saves}}));
  // A record 0 of 16 bytes holds only the start of the state, so the slots and what else lies
  // behind must come out as zeros.
  corpus.write(
      "saved_state", "short-record",
      input({{kStateTag, storeOf({stateRecord(4, "first", "", 0, 16)})}, {kOperationsTag, saves}}));
  // A record 0 that ends 4 bytes into slot 4, which holds a bookmark, and a new bookmark there.
  Bytes cutSlotSave = {0x00, 1, 'n'};
  cutSlotSave.insert(cutSlotSave.end(), zeros.begin(), zeros.end());
  cutSlotSave.insert(cutSlotSave.end(), {9, 0, 0, 0, 3});
  corpus.write("saved_state", "record-cuts-a-slot",
               input({{kStateTag, storeOf({stateRecord(5, "first", "first", 12, 100)})},
                      {kOperationsTag, cutSlotSave}}));
  // A record 1 of five bytes is too short for version 1 of the extension, so slot 9 must come from
  // the spare block of record 0.
  corpus.write(
      "saved_state", "bookmarks-without-record1",
      input({{kStateTag, storeOf({stateRecord(5, "first", "first", 12, 176)}, {1, 2, 3, 4, 5})},
             {kOperationsTag, {0x80, 'n', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8, 30, 0}}}));
  // The first bookmark (slot 3) on a disk with room for 10 bytes; slot 9 while the third write
  // fails; a save without faults. An id is taken as a byte with a nonzero remainder by 4 and the
  // id byte, or a zero byte for a zero.
  Bytes faultySaves = {0x40, 10, 0x00, 1, 'f'};
  // Three saves follow one another in one input, each with its own id, so the later ones start
  // from whatever the failed ones left in the file.
  faultySaves.insert(faultySaves.end(), zeros.begin(), zeros.end());
  faultySaves.insert(faultySaves.end(), {8, 0, 0, 0, 2, 0x41, 2, 1, 0x00, 1, 'g'});
  faultySaves.insert(faultySaves.end(), zeros.begin(), zeros.end());
  faultySaves.insert(faultySaves.end(), {9, 0, 0, 0, 8, 0x43, 0x01, 1, 'h'});
  faultySaves.insert(faultySaves.end(), zeros.begin(), zeros.end());
  faultySaves.insert(faultySaves.end(), {4, 0, 0, 0});
  corpus.write("saved_state", "full-disk-and-failed-writes",
               input({{kStateTag, storeOf({stateRecord(4, "first", "", 0, 176)})},
                      {kOperationsTag, faultySaves}}));
  // A record 0 too small for the state, which the first save rebuilds; that save is cut.
  Bytes tornSlotSave = {0x80, 1, 'n'};
  // As above, the zeros complete the id that starts with 'n'. The top line is 9, and slot byte 5
  // stands for slot 6.
  tornSlotSave.insert(tornSlotSave.end(), zeros.begin(), zeros.end());
  tornSlotSave.insert(tornSlotSave.end(), {9, 0, 0, 0, 5, 0x30, 0x01});
  corpus.write("saved_state", "record0-too-small",
               input({{kStateTag, storeOf({stateRecord(5, "first", "first", 12, 89),
                                           extensionRecord("third", 9)})},
                      {kOperationsTag, tornSlotSave}}));
  // The copy of a save that a cut kept from finishing: its mark is one ahead of record 0's.
  Bytes record0 = stateRecord(5, "first", "first", 12, 176);
  // This sets the low byte of the mark. The other bytes are zero from the empty state, so on a
  // little-endian machine the mark reads 7.
  record0[offsetof(SavedState, saveMark)] = 7;
  SavedState ahead{};
  // Only the bytes that record 0 holds are copied; the rest of the state stays zero.
  std::memcpy(&ahead, record0.data(), record0.size());
  // 8 is one more than record 0's 7, which expectedLoad demands before it takes the copy. With an
  // equal mark, or one two ahead, record 0 would stand.
  ahead.saveMark = 8;
  ahead.slots[1].topLine = 77;
  Bytes copied = test::stateCopyRecord(ahead, 8);
  corpus.write("saved_state", "copy-ahead",
               input({{kStateTag, storeOf({record0, extensionRecord("third", 9), copied})},
                      {kOperationsTag, {1,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,    0x81,
                                        'p', 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x40, 0x00}}}));
  // A store whose growth a cut stopped 3 bytes into a copy of its trailer.
  Bytes grown = storeOf({stateRecord(4, "first", "first", 3, 176), extensionRecord("third", 9)});
  grown.insert(grown.end(), grown.end() - 8, grown.end() - 5);
  corpus.write("saved_state", "growth-cut-short",
               input({{kStateTag, grown}, {kOperationsTag, saves}}));
}

void writeAppletSeeds(const Corpus& corpus) {
  const Bytes library = test::containerBytes({kFirst, kSecond});
  // The script relaunches twice in the middle, so what was saved before has to be loaded again and
  // used by the keys that follow.
  corpus.write(
      "applet", "read-and-bookmark",
      input({{0, library},
             {2, test::containerBytes({kThird})},
             {kKeysTag,
              keyBytes("next select 5 * 2 4 6 1 relaunch * 9 back next # 2 relaunch # 9 3")}}));
  // Without a container chunk no container file is present, so the keys meet an empty library from
  // the first launch on.
  corpus.write("applet", "no-books",
               input({{kKeysTag, keyBytes("next select # 1 0 prev relaunch")}}));
  // The selected book and the one being read differ, and both are in the library, so a mix-up of
  // the two ids would show.
  corpus.write("applet", "resume-saved-state",
               input({{0, library},
                      {kStateTag, storeOf({stateRecord(5, "first", "second", 20, 176),
                                           extensionRecord("first", 3)})},
                      {kKeysTag, keyBytes("2 # 9 back relaunch select 6 prev")}}));
  corpus.write("applet", "restore-saved-pages",
               input({{0, library},
                      {kKeysTag, keyBytes("select 5 5 * 3 6 * 4 1 # 3 back next # 4 6 # 3 2")}}));
  // The state names "first" in its position and slots, but the library holds only "third", so none
  // of the saved ids has a book.
  corpus.write("applet", "books-gone",
               input({{4, test::containerBytes({kThird})},
                      {kStateTag, storeOf({stateRecord(4, "first", "first", 3, 176)})},
                      {kKeysTag, keyBytes("# 1 next select back relaunch")}}));
}

// The CRC-32 of zip archives, worked out bit by bit without a table. No bytes give 0, and the text
// "123456789" gives the well-known check value 0xCBF43926.
std::uint32_t crc32Of(const Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    // 0 - (crc & 1) is a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied only when a one is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Keeps the low 16 bits and drops the rest, so larger lengths would be cut without notice.
void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
  // The low half goes first: 0x04034B50 comes out as 50 4B 03 04, the "PK" mark that opens a zip
  // entry.
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// A zip archive holding one stored (uncompressed) entry.
Bytes zipOf(const std::string& name, const Bytes& contents) {
  const std::uint32_t crc = crc32Of(contents);
  const auto size = static_cast<std::uint32_t>(contents.size());
  const auto nameLength = static_cast<std::uint32_t>(name.size());
  Bytes zip;
  put32(zip, 0x04034B50);
  for (const std::uint32_t field : {20u, 0u, 0u, 0u, 0u})
    put16(zip, field);  // version, flags, method, time, date
  put32(zip, crc);
  // Compressed and plain size are the same, because the entry is stored.
  put32(zip, size);
  put32(zip, size);
  put16(zip, nameLength);
  put16(zip, 0);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), contents.begin(), contents.end());
  // The local header takes 30 bytes, so for the name "book.fb2" and 100 bytes of contents the
  // directory starts at 30 + 8 + 100 = 138.
  const auto directoryAt = static_cast<std::uint32_t>(zip.size());
  put32(zip, 0x02014B50);
  for (const std::uint32_t field : {20u, 20u, 0u, 0u, 0u, 0u})
    put16(zip, field);  // made by, needed, flags, method, time, date
  // CRC, sizes and name repeat those of the local header; readers may compare the two, so both
  // must change together.
  put32(zip, crc);
  put32(zip, size);
  put32(zip, size);
  for (const std::uint32_t field : {nameLength, 0u, 0u, 0u, 0u})
    put16(zip, field);  // name, extra, comment, disk, internal
  put32(zip, 0);        // external attributes
  // The single entry starts the file, so its offset is 0.
  put32(zip, 0);        // offset of the local header
  zip.insert(zip.end(), name.begin(), name.end());
  // The size must be taken before the end record is added. Here it is 46 bytes and the name, 54
  // for "book.fb2".
  const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directoryAt;
  put32(zip, 0x06054B50);
  // This disk, the disk of the directory, the entries on this disk and the entries in all: one
  // entry, counted twice as the format asks.
  for (const std::uint32_t field : {0u, 0u, 1u, 1u}) put16(zip, field);
  put32(zip, directorySize);
  put32(zip, directoryAt);
  put16(zip, 0);
  return zip;
}

// The importer target takes its first byte as the choice of reader and the rest as the file: 3
// leads to the EPUB importer, 5 to the RTF one. No chunk framing is used.
Bytes withFormat(std::uint8_t format, const Bytes& file) {
  Bytes input = {format};
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

// The RTF fixtures as their tools wrote them, and one of what they seldom write: tables, \bin
// data, \upr, \uc and surrogate pairs, hidden text, unknown destinations.
void writeRtfSeeds(const Corpus& corpus) {
  const std::filesystem::path fixtures =
      std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/rtf";
  for (const char* name : {"ru-pandoc", "en-pandoc", "en-libreoffice", "ru-cp1252-fcharset204"}) {
    corpus.write("importer", std::string("rtf-") + name,
                 withFormat(5, test::readBytes(fixtures / (std::string(name) + ".rtf"))));
  }
  const std::string rare =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset204 A;}{\\f1\\cpg1250 B;}}"
      "{\\stylesheet{\\s1\\outlinelevel0 heading 1;}{\\*\\cs2 C;}}{\\info{\\upr{\\title ?}"
      "{\\*\\ud{\\title \\u1057?}}}{\\author \\'c0}}\\pard\\s1 \\'c3\\par\\pard\\f1 \\'9d"
      "{\\pict\\bin4 ab{}}{\\uc2 \\u-10179??\\u-8704\\'3f\\'3f}{\\v hidden}{\\*\\x y}\\line"
      "\\trowd\\pard\\intbl a{\\super\\chftn}{\\footnote\\chftn n\\par m}\\cell b\\cell\\row"
      "{\\listtext \\bullet\\tab}x\\~y\\-z\\_w\\tab\\emdash\\par}";
  corpus.write("importer", "rtf-rare", withFormat(5, bytesOf(rare)));
}

// EPUB books as the tests write them: EPUB 2 with an NCX and its notes in a document of their
// own, EPUB 3 with a navigation document and marked footnotes.
Bytes epubOf(const std::vector<test::EpubEntry>& entries) {
  // The EPUB writer works on a path, so the book goes through a folder of its own. The bytes are
  // read before the folder object is destroyed at the return.
  const test::TempFolder folder;
  test::writeEpub(folder / "book.epub", entries);
  return test::readBytes(folder / "book.epub");
}

// An office document of the fixtures with the parts its reader reads alone, so that it stays
// within the importer's input limit: the mimetype first and stored, as OpenDocument has it.
Bytes officeSeed(const std::string& fixture, const std::vector<std::string>& parts) {
  constexpr time_t kSeedTime = 1577880000;  // 2020-01-01 12:00 UTC
  const std::filesystem::path source =
      std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures" / fixture;
  int error = 0;
  zip_t* from = zip_open(source.c_str(), ZIP_RDONLY, &error);
  const test::TempFolder folder;
  const std::filesystem::path seed = folder / "seed.zip";
  // Both archives are opened before either is tested, so the message names the fixture even when
  // it is the new archive that cannot be made.
  zip_t* to = zip_open(seed.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!from || !to) {
    std::fprintf(stderr, "cannot read %s\n", source.c_str());
    std::exit(1);
  }
  std::vector<std::string> contents;
  // libzip reads the buffers only when the archive is closed, so they must neither move nor die
  // before that. Without the reserve, a growing vector would move its strings, and a short string
  // keeps its characters inside itself.
  contents.reserve(parts.size());
  for (const std::string& part : parts) {
    zip_stat_t stat;
    zip_file_t* file = zip_fopen(from, part.c_str(), 0);
    // A part missing from the fixture stops the program, so a seed cannot quietly lack a part its
    // reader needs.
    if (!file || zip_stat(from, part.c_str(), 0, &stat) != 0) {
      std::fprintf(stderr, "%s holds no %s\n", source.c_str(), part.c_str());
      std::exit(1);
    }
    std::string& bytes = contents.emplace_back(stat.size, '\0');
    zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    // The last argument of zip_source_buffer is 0, so the memory stays ours and libzip does not
    // free it. Entries keep the order of `parts`, which is why "mimetype" comes first in the ODT
    // lists.
    const zip_int64_t index = zip_file_add(
        to, part.c_str(), zip_source_buffer(to, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(to, static_cast<zip_uint64_t>(index),
                             part == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    // A fixed time, so that the same fixture makes the same seed.
    zip_file_set_mtime(to, static_cast<zip_uint64_t>(index), kSeedTime, 0);
  }
  // The new archive is written here, while `contents` still exists, and only afterwards can it be
  // read back. The fixture was only read, so it is discarded without writing.
  zip_close(to);
  zip_discard(from);
  return test::readBytes(seed);
}

void writeOfficeSeeds(const Corpus& corpus) {
  // The part names must match those in the fixture exactly, since officeSeed ends the run at a
  // name it cannot find.
  corpus.write("importer", "docx-pandoc",
               withFormat(6, officeSeed("docx/pandoc-en.docx",
                                        {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                         "word/_rels/document.xml.rels", "word/numbering.xml",
                                         "word/footnotes.xml", "docProps/core.xml"})));
  corpus.write(
      "importer", "docx-libreoffice",
      withFormat(6, officeSeed("docx/word-ru.docx",
                               {"_rels/.rels", "docProps/core.xml", "word/_rels/document.xml.rels",
                                "word/document.xml", "word/styles.xml", "word/footnotes.xml",
                                "word/numbering.xml"})));
  corpus.write(
      "importer", "docx-endnotes",
      withFormat(6, officeSeed("docx/endnotes-ru.docx",
                               {"_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml",
                                "word/footnotes.xml", "word/endnotes.xml"})));
  corpus.write(
      "importer", "odt-libreoffice",
      withFormat(7, officeSeed("odt/writer-ru.odt", {"mimetype", "content.xml", "meta.xml"})));
  corpus.write(
      "importer", "odt-pandoc",
      withFormat(7, officeSeed("odt/pandoc-en.odt", {"mimetype", "content.xml", "meta.xml"})));
}

void writeEpubSeeds(const Corpus& corpus) {
  // The manifest lists b.html before a.html while the spine has them the other way round, so
  // reading in manifest order would put the note before the text. The series is given as calibre
  // writes it, with the number as "2.0".
  const std::string opf2 =
      "<?xml version='1.0' encoding='utf-8'?><package xmlns=\"http://www.idpf.org/2007/opf\" "
      "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:opf=\"http://www.idpf.org/2007/opf\"><dc:title>Winter</dc:title><dc:creator "
      "opf:role=\"aut\" opf:file-as=\"Ivanova, Anna\">Anna Ivanova</dc:creator>"
      "<dc:date>2019-05-12T00:00:00+00:00</dc:date><meta name=\"calibre:series\" "
      "content=\"Cape\"/><meta name=\"calibre:series_index\" content=\"2.0\"/></metadata>"
      "<manifest><item href=\"b.html\" id=\"b\" media-type=\"application/xhtml+xml\"/>"
      "<item href=\"a.html\" id=\"a\" media-type=\"application/xhtml+xml\"/><item "
      "href=\"toc.ncx\" id=\"ncx\" media-type=\"application/x-dtbncx+xml\"/></manifest>"
      "<spine toc=\"ncx\"><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>";
  // The reference in a.html and the note in b.html link to each other, so the note has to be found
  // across documents.
  corpus.write(
      "importer", "epub2",
      withFormat(3, epubOf({{"META-INF/container.xml", test::epubContainerXml("content.opf")},
                            {"content.opf", opf2},
                            {"toc.ncx", "<ncx><navMap/></ncx>"},
                            {"a.html", test::epub2Document("A",
                                                           "<h2 id=\"c1\">One</h2><p>Cold"
                                                           "<a id=\"r1\" href=\"b.html#n1\">"
                                                           "<sup>1</sup></a>.</p>")},
                            {"b.html", test::epub2Document("B",
                                                           "<p><a id=\"n1\" href=\"a.html"
                                                           "#r1\">1</a> A note.</p>")}})));
  // The series comes in two steps here: one meta names the collection "North", and another refines
  // its id "#c" with position 3.
  const std::string opf3 =
      "<?xml version=\"1.0\"?><package version=\"3.0\" xmlns=\"http://www.idpf.org/2007/opf\">"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Ice</dc:title>"
      "<meta property=\"belongs-to-collection\" id=\"c\">North</meta><meta refines=\"#c\" "
      "property=\"group-position\">3</meta></metadata><manifest><item id=\"nav\" "
      "href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/><item "
      "id=\"t\" href=\"Text/t.xhtml\" media-type=\"application/xhtml+xml\"/><item id=\"css\" "
      "href=\"Styles/style.css\" media-type=\"text/css\"/></manifest><spine><itemref "
      "idref=\"t\"/></spine></package>";
  // The package lies in OEBPS, so its hrefs must be resolved from there: "Text/t.xhtml" means
  // OEBPS/Text/t.xhtml.
  corpus.write(
      "importer", "epub3",
      withFormat(3, epubOf({{"META-INF/container.xml", test::epubContainerXml("OEBPS/content.opf")},
                            {"OEBPS/content.opf", opf3},
                            {"OEBPS/nav.xhtml", test::epub3Document("Nav",
                                                                    "<nav epub:type=\"toc\">"
                                                                    "<ol><li><a href=\"Text/"
                                                                    "t.xhtml\">T</a></li></ol>"
                                                                    "</nav>")},
                            {"OEBPS/Text/t.xhtml",
                             test::epub3Document("T",
                                                 "<p>Ice<a epub:type=\"noteref\" "
                                                 "href=\"#f1\">1</a>.</p><aside "
                                                 "epub:type=\"footnote\" id=\"f1\"><p>A "
                                                 "footnote.</p></aside>")},
                            {"OEBPS/Styles/style.css", "p { margin: 0 }"}})));
}

// Books as pandoc, calibre and Sphinx make them: their dates, authors, navigation, inline table
// of contents and notes split into documents of their own.
void writeMadeBookSeeds(const Corpus& corpus) {
  const std::filesystem::path fixtures =
      std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/metadata";
  for (const char* book : {"pandoc-epub2-two-creators", "calibre-fb2-notes", "sphinx-navigation"})
    corpus.write("importer", std::string("epub-") + book,
                 withFormat(3, test::readBytes(fixtures / (std::string(book) + ".epub"))));
}

// PDF seeds stay small: poppler takes its time over every input.
void writePdfSeeds(const Corpus& corpus) {
  // Two pages, each with a running head, a page number and a word hyphenated at a line's end.
  std::vector<std::string> pages;
  for (const char* number : {"1", "2"}) {
    pages.push_back(test::pdfContent({{70, 185, 8, "The Head"},
                                      {20, 150, 10, "Some hyphen-"},
                                      {20, 138, 10, "ated text."},
                                      {96, 10, 8, number}}));
  }
  corpus.write("importer", "pdf-by-hand",
               withFormat(9, bytesOf(test::handMadePdf(pages, "/Title (Head) /Author (A. Hand)"))));
  for (const char* fixture : {"scan", "encrypted", "truncated"}) {
    corpus.write(
        "importer", std::string("pdf-") + fixture,
        withFormat(9, test::readBytes(std::filesystem::path(VEXO_SOURCE_DIR) /
                                      "tests/fixtures/pdf" / (std::string(fixture) + ".pdf"))));
  }
}

void writeImporterSeeds(const Corpus& corpus) {
  // "Привет, мир! Это «книга» — ёж." in UTF-8, then as code page 1251 prose.
  const std::string utf8 =
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!\r\n"
      "\xD0\xAD\xD1\x82\xD0\xBE \xC2\xAB\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0\xC2\xBB "
      "\xE2\x80\x94 \xD1\x91\xD0\xB6.\n\nSecond paragraph\twith a tab.\n";
  // The text mixes CR LF with bare LF line ends and holds a tab, so line ends and white space are
  // tried along with the decoding.
  corpus.write("importer", "utf8-text", withFormat(0, bytesOf(utf8)));
  corpus.write("importer", "cp1251-prose", withFormat(0, bytesOf(prose(1200, 11))));
  // The prose is turned into code points once and then encoded anew for each page, so these seeds
  // differ in their encoding and not in their text.
  const std::u32string russian = test::unicodeOfCp1251Text(prose(600, 12));
  for (const char* codePage : {"CP866", "ISO-8859-5", "MAC-CYRILLIC", "CP855"}) {
    corpus.write("importer", std::string("prose-") + codePage,
                 withFormat(0, bytesOf(test::encodedIn(codePage, russian))));
  }
  // The letters і, ї, є and ґ do not occur in Russian, so this text shows a page that the Russian
  // samples cannot.
  corpus.write(
      "importer", "ukrainian-CP1125",
      withFormat(0, bytesOf(test::encodedIn("CP1125",
                                            U"Київ є столицею України. Ґанок старої хати, де "
                                            U"жили дід і баба, ще стоїть над річкою."))));
  // All characters come from code page 1251 and fit one UTF-16 unit, so the 300 characters make
  // 600 bytes.
  corpus.write("importer", "utf16le-without-mark",
               withFormat(0, bytesOf(test::utf16Of(russian.substr(0, 300), false, false))));
  // 0xFF cannot occur in valid UTF-8, so one byte at the very end spoils an otherwise valid text.
  corpus.write("importer", "utf8-with-a-stray-byte",
               withFormat(0, bytesOf(test::utf8Of(russian) + "\xFF")));
  corpus.write("importer", "cp1252-text",
               withFormat(0, bytesOf(test::encodedIn(
                                 "CP1252", U"Déjà vu: à la café, Müller aß Crème brûlée."))));
  const std::string fb2 =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
      "<description><title-info><author><first-name>Anna</first-name><last-name>Ivanova</"
      "last-name></author>"
      "<book-title>Winter</book-title><sequence name=\"Cape\" "
      "number=\"2\"/></title-info></description>"
      "<body><title><p>Part one</p></title><section><epigraph><p>Cold.</p></epigraph>"
      "<p>First <emphasis>paragraph</emphasis> &amp; more.</p><poem><stanza><v>A "
      "verse</v></stanza></poem>"
      "<p>Note<a l:href=\"#n1\">1</a>.</p></section></body>"
      "<body name=\"notes\"><section id=\"n1\"><p>A note.</p></section></body>"
      "<binary id=\"cover\" content-type=\"image/png\">AAAA</binary></FictionBook>\n";
  corpus.write("importer", "fb2", withFormat(1, bytesOf(fb2)));
  // The same book as the seed before, but inside an archive, so that it takes the path through
  // unpacking and the import step.
  corpus.write("importer", "fb2-zip", withFormat(2, zipOf("book.fb2", bytesOf(fb2))));
  // Packed books as the tests have them: a text in a zip archive and in each compression, and
  // the other formats in some.
  const std::filesystem::path archives =
      std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/archives";
  for (const char* packing : {"zip", "gz", "bz2", "xz"}) {
    corpus.write(
        "importer", std::string("text-") + packing,
        withFormat(
            2, test::readBytes(archives / (std::string("Анна Снегирёва - Сад.txt.") + packing))));
  }
  for (const char* file : {"book.fb2.gz", "page.html.xz", "page.html.zip", "with-readme.zip"})
    corpus.write("importer", file, withFormat(2, test::readBytes(archives / file)));
  // A book converted without its declaration: UTF-8 that says windows-1251, and code page 1251
  // that says nothing.
  const std::string russianFb2 =
      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>"
      "<title-info><book-title>Сад</book-title></title-info></description><body><section><p>"
      "Это первый абзац книги о саде, где цвели яблони.</p></section></body></FictionBook>\n";
  corpus.write(
      "importer", "fb2-utf8-declared-cp1251",
      withFormat(1, bytesOf("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + russianFb2)));
  // The literal is UTF-8, so it is decoded to code points first and then encoded as code page
  // 1251. The declaration names no encoding, which for XML would mean UTF-8, so the bytes have to
  // show the real one.
  corpus.write(
      "importer", "fb2-cp1251-undeclared",
      withFormat(
          1, bytesOf(test::encodedIn(
                 "CP1251", common::decodeUtf8("<?xml version=\"1.0\"?>\n" + russianFb2).value()))));
  writeEpubSeeds(corpus);
  writeMadeBookSeeds(corpus);
  writeOfficeSeeds(corpus);
  // The list items and table cells are left unclosed, as HTML allows, so the reader has to close
  // them itself.
  const std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"windows-1251\"><title>Зима</title>"
      "<style>p{}</style></head><body><h1>Зима</h1><p>Лед&nbsp;&mdash; <b>крепок</b><a "
      "href=\"#n1\" role=\"doc-noteref\">1</a>.<br>Ветер.</p><ul><li>один<li>два</ul>"
      "<table><tr><td>а<td>б</table><pre>\n a\n\n b</pre><img src=\"x.png\">"
      "<section role=\"doc-endnotes\"><ol><li id=\"n1\"><p>Сноска. <a "
      "href=\"#r1\">&#8617;</a></p></li></ol></section></body></html>";
  // The conversion makes the bytes agree with the charset that the page declares.
  corpus.write("importer", "html-cp1251", withFormat(4, bytesOf(test::cp1251(html))));
  const std::string poem =
      "<html><head><meta charset=\"utf-8\"></head><body><div class=\"poem\"><div "
      "class=\"stanza\"><p>One line</p><p class=\"v\">Two</p></div></div><pre>\n\t  code\n "
      "x</pre><p>Text<a href=\"#fn1\" class=\"footnote-ref\">1</a></p><div "
      "class=\"footnotes\"><ol><li id=\"fn1\"><p>Note.</p></li></ol></div></body></html>";
  // The note is marked only by the classes "footnote-ref" and "footnotes", where the page before
  // used roles, so the two seeds try different ways of finding notes.
  corpus.write("importer", "html-poem-notes", withFormat(4, bytesOf(poem)));
  writeRtfSeeds(corpus);
  const std::filesystem::path mobi = std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/mobi";
  for (const char* book :
       {"zimovka.mobi", "zimovka.azw3", "zimovka.pdb", "winter.mobi", "winter-replica.azw4"})
    corpus.write("importer", book, withFormat(8, test::readBytes(mobi / book)));
  writePdfSeeds(corpus);
}

}  // namespace
// Requests to the server: flag byte (1: hang up, 2: pass the access checks), then the bytes.
void writeServeRequestSeeds(const Corpus& corpus) {
  // The flag byte is no part of the request; the text follows it unchanged, so each request has to
  // bring its own CR LF line ends and the blank line after the headers.
  const auto request = [](std::uint8_t flags, const std::string& text) {
    Bytes bytes = {flags};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  };
  const std::string book = "A small book.\n\nIts second paragraph.\n";
  // Flag 2 takes the request past the access checks and on to the code that answers it, without a
  // valid token in the seed.
  corpus.write("serve_request", "books", request(2, "GET /api/books HTTP/1.1\r\n\r\n"));
  corpus.write("serve_request", "page", request(2, "GET /?token=fuzz HTTP/1.1\r\n\r\n"));
  // The length is worked out from the body, so the two agree even when the book's text is changed.
  corpus.write("serve_request", "add",
               request(2,
                       "POST /api/add?name=a.txt&paragraphs=blank HTTP/1.1\r\n"
                       "Content-Length: " +
                           std::to_string(book.size()) + "\r\n\r\n" + book));
  // Flags 1 and 2 together make 3. The header announces 500 bytes but the body has 37, and then
  // the client hangs up, so the server is left waiting for the rest.
  corpus.write(
      "serve_request", "add-cut",
      request(3, "POST /api/add?name=b.txt HTTP/1.1\r\nContent-Length: 500\r\n\r\n" + book));
  // The body is one chunk of 5 bytes, "Hello", and the chunk of size 0 that ends it; there is no
  // Content-Length to go by.
  corpus.write("serve_request", "add-chunked",
               request(2,
                       "POST /api/add?name=c.txt&split=256 HTTP/1.1\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n5\r\nHello\r\n0\r\n\r\n"));
  corpus.write("serve_request", "remove",
               request(2, "POST /api/remove?number=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  corpus.write("serve_request", "extract",
               request(2, "GET /api/extract?number=1 HTTP/1.1\r\n\r\n"));
  corpus.write("serve_request", "preview",
               request(2, "GET /api/preview?number=1&page=2 HTTP/1.1\r\n\r\n"));
  corpus.write("serve_request", "verify",
               request(2, "POST /api/verify HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  corpus.write(
      "serve_request", "key",
      request(2, "POST /api/handheld/key?key=select HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  corpus.write("serve_request", "handheld", request(2, "GET /api/handheld HTTP/1.1\r\n\r\n"));
  // Flag 0 leaves the access checks in force, so these last two requests try the checks
  // themselves: one names a foreign host, the other brings no token or cookie.
  corpus.write("serve_request", "foreign-host",
               request(0, "GET /api/books HTTP/1.1\r\nHost: evil.example\r\nCookie: {C}\r\n\r\n"));
  corpus.write("serve_request", "no-token", request(0, "GET / HTTP/1.1\r\nHost: {H}\r\n\r\n"));
}

}  // namespace vexo::fuzz

int main(int argc, char** argv) {
  // A wrong call returns 2, while a seed that cannot be made ends the program with 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  // The writers share nothing but this folder and each uses target folders of its own, so their
  // order does not matter. An exit in one of them leaves the seeds of those before it in place.
  const vexo::fuzz::Corpus corpus(argv[1]);
  vexo::fuzz::writeDecoderSeeds(corpus);
  vexo::fuzz::writeRoundTripSeeds(corpus);
  vexo::fuzz::writeLibraryScanSeeds(corpus);
  vexo::fuzz::writeSavedStateSeeds(corpus);
  vexo::fuzz::writeAppletSeeds(corpus);
  vexo::fuzz::writeImporterSeeds(corpus);
  vexo::fuzz::writeServeRequestSeeds(corpus);
  return 0;
}
