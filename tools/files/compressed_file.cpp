/*
 * Unpacks a gzip, bzip2 or xz file into a destination, taking the input 64 KiB at a time. The
 * first piece read both tells the format and is the first one decoded, so nothing is read twice.
 * Each decoder wraps its library's state and hands what it yields to one callback, which counts
 * the bytes, holds them to the limits and writes them. A bad stream makes a decoder throw Damage,
 * which knows no file name; unpackCompressedFile adds it and throws an ImportError. Once the input
 * is used up the decoder must report its end, or the file was cut short.
 */
#include "tools/files/compressed_file.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"
#include "tools/files/output_file.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;
// xz -9 asks for 65 MiB; the pages of the dictionary that a book does not fill are never touched.
constexpr std::uint64_t kMaxXzDecoderMemory = std::uint64_t{128} << 20;

constexpr std::string_view kGzipStart = "\x1F\x8B";
constexpr std::string_view kBzip2Start = "BZh";
// An octal escape takes at most three digits, so the 7 after \375 is a character of its own.
constexpr std::string_view kXzStart = "\3757zXZ";

using Emit = std::function<void(std::span<const std::uint8_t>)>;

// Why a stream cannot be unpacked, for "FILE ...": "is damaged (the CRC does not match)".
struct Damage {
  std::string what;
};

// One stream format's decoder, fed the file in pieces. A file may hold several streams one after
// another (`cat a.gz b.gz`), which unpack to their texts joined, as gzip -d gives them.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Unpacks the piece; throws Damage.
  virtual void decode(std::span<const std::uint8_t> input, const Emit& emit) = 0;
  // Whether the last stream fed has ended: at the end of the file, else it was cut short.
  virtual bool ended() const = 0;
};

class GzipDecoder final : public StreamDecoder {
 public:
  GzipDecoder() {
    // 16: a gzip header and trailer around the deflate data, whose CRC-32 is checked.
    if (inflateInit2(&stream_, MAX_WBITS + 16) != Z_OK) throw std::bad_alloc();
  }
  ~GzipDecoder() override { inflateEnd(&stream_); }
  // zlib's state points back at its z_stream, so a copy at another address could not go on
  // decoding.
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  void decode(std::span<const std::uint8_t> input, const Emit& emit) override {
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    // One inflate yields at most the 64 KiB of `output_`, so a piece takes as many rounds as it
    // needs: one that unpacks to 200,000 bytes takes at least four.
    while (stream_.avail_in > 0 && !finished_) {
      if (ended_) {
        // What follows a stream is another, or padding that gzip -d ignores too.
        if (stream_.next_in[0] != static_cast<std::uint8_t>(kGzipStart[0])) {
          finished_ = true;
          return;
        }
        // The reset leaves next_in and avail_in alone, so decoding goes on at the byte after the
        // trailer.
        inflateReset(&stream_);
        ended_ = false;
      }
      stream_.next_out = output_.data();
      stream_.avail_out = static_cast<uInt>(output_.size());
      const int status = inflate(&stream_, Z_NO_FLUSH);
      // avail_out is the room left: 65,536 less 60,000 gives 5,536 bytes to hand on. They go out
      // before the status is looked at, so what came before any damage is still counted and
      // written.
      emit({output_.data(), output_.size() - stream_.avail_out});
      // Z_BUF_ERROR is let through below: it says only that this call could make no progress.
      if (status == Z_STREAM_END) {
        ended_ = true;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        throw Damage{std::string("is damaged (") +
                     (stream_.msg ? stream_.msg : "bad deflate data") + ")"};
      }
    }
  }
  bool ended() const override { return ended_ || finished_; }

 private:
  z_stream stream_{};
  std::vector<std::uint8_t> output_ = std::vector<std::uint8_t>(kChunk);
  bool ended_ = false;     // the last stream has ended
  bool finished_ = false;  // and what follows is none
};

class Bzip2Decoder final : public StreamDecoder {
 public:
  Bzip2Decoder() { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  void decode(std::span<const std::uint8_t> input, const Emit& emit) override {
    stream_.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data()));
    stream_.avail_in = static_cast<unsigned>(input.size());
    while (stream_.avail_in > 0 && !finished_) {
      if (ended_) {
        if (stream_.next_in[0] != kBzip2Start[0]) {
          finished_ = true;
          return;
        }
        // libbz2 has no reset, so its state is ended and begun anew. start clears the whole
        // bz_stream, input pointers included, which is why they are put aside and put back.
        char* const next = stream_.next_in;
        const unsigned available = stream_.avail_in;
        BZ2_bzDecompressEnd(&stream_);
        start();
        stream_.next_in = next;
        stream_.avail_in = available;
        ended_ = false;
      }
      stream_.next_out = reinterpret_cast<char*>(output_.data());
      stream_.avail_out = static_cast<unsigned>(output_.size());
      const int status = BZ2_bzDecompress(&stream_);
      emit({output_.data(), output_.size() - stream_.avail_out});
      if (status == BZ_STREAM_END) {
        ended_ = true;
      } else if (status != BZ_OK) {
        throw Damage{"is damaged (bad bzip2 data)"};
      }
    }
  }
  bool ended() const override { return ended_ || finished_; }

 private:
  void start() {
    // The clearing leaves the allocators null, which makes libbz2 use malloc; the zeros below ask
    // for no messages and for the faster way of unpacking, which takes more memory.
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }

  bz_stream stream_{};
  std::vector<std::uint8_t> output_ = std::vector<std::uint8_t>(kChunk);
  bool ended_ = false;
  bool finished_ = false;
};

class XzDecoder final : public StreamDecoder {
 public:
  XzDecoder() {
    // Concatenated: streams one after another and the padding between them, as xz -d takes them.
    if (lzma_stream_decoder(&stream_, kMaxXzDecoderMemory, LZMA_CONCATENATED) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&stream_); }
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;

  void decode(std::span<const std::uint8_t> input, const Emit& emit) override {
    run(input, LZMA_RUN, emit);
  }
  // The end of the file: the decoder checks that the last stream is whole.
  void finish(const Emit& emit) { run({}, LZMA_FINISH, emit); }
  bool ended() const override { return ended_; }

 private:
  // Serves both decode and finish, which differ in the action. With concatenated streams the
  // library reports the end only under LZMA_FINISH, since until then another stream could follow;
  // so `ended_` stays false until finish.
  void run(std::span<const std::uint8_t> input, lzma_action action, const Emit& emit) {
    stream_.next_in = input.data();
    stream_.avail_in = input.size();
    while (!ended_) {
      stream_.next_out = output_.data();
      stream_.avail_out = output_.size();
      const lzma_ret status = lzma_code(&stream_, action);
      emit({output_.data(), output_.size() - stream_.avail_out});
      if (status == LZMA_STREAM_END) {
        ended_ = true;
      } else if (status == LZMA_MEMLIMIT_ERROR) {
        throw Damage{"asks for more than " + std::to_string(kMaxXzDecoderMemory >> 20) +
                     " MiB of memory to unpack, which no book needs"};
      } else if (status == LZMA_BUF_ERROR && action == LZMA_FINISH) {
        throw Damage{"is cut short"};
      } else if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
        throw Damage{status == LZMA_DATA_ERROR || status == LZMA_FORMAT_ERROR
                         ? "is damaged (bad xz data)"
                         : "is damaged (the check of its xz stream fails)"};
      }
      // Room left in the output means that the decoder holds nothing back, so with the input used
      // up the piece is done. A full output needs another round even without input.
      if (stream_.avail_in == 0 && stream_.avail_out != 0) return;
    }
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> output_ = std::vector<std::uint8_t>(kChunk);
  bool ended_ = false;
};

}  // namespace

std::optional<std::string_view> compressionOf(std::string_view start) {
  if (start.starts_with(kGzipStart)) return "gzip";
  if (start.starts_with(kBzip2Start)) return "bzip2";
  if (start.starts_with(kXzStart)) return "xz";
  return std::nullopt;
}

std::string_view unpackCompressedFile(const std::filesystem::path& file,
                                      const std::filesystem::path& destination,
                                      const ProgressCallback& progress) {
  const std::string name = file.string();
  FileSource source(file);
  std::vector<std::uint8_t> input(kChunk);
  std::size_t held = source.read(input);
  const std::optional<std::string_view> compression =
      compressionOf({reinterpret_cast<const char*>(input.data()), held});
  if (!compression) throw ImportError(name + " is not compressed with gzip, bzip2 or xz");
  std::unique_ptr<StreamDecoder> decoder;
  // Kept beside the owning pointer because finish belongs to XzDecoder alone, not to the
  // interface.
  XzDecoder* xz = nullptr;
  std::string_view packing;
  if (*compression == "gzip") {
    decoder = std::make_unique<GzipDecoder>();
    packing = "a gzip file";
  } else if (*compression == "bzip2") {
    decoder = std::make_unique<Bzip2Decoder>();
    packing = "a bzip2 file";
  } else {
    auto xzDecoder = std::make_unique<XzDecoder>();
    xz = xzDecoder.get();
    decoder = std::move(xzDecoder);
    packing = "an xz file";
  }
  // Made only once the format is known, so a file compressed otherwise is refused before the
  // destination is touched.
  OutputFile out(destination);
  std::uint64_t unpacked = 0;
  const Emit emit = [&](std::span<const std::uint8_t> bytes) {
    unpacked += bytes.size();
    // Checked before the write, so no byte past the limit reaches the destination.
    if (unpacked > kMaxUnpackedSize) {
      throw ImportError(name + " unpacks to more than the " +
                        std::to_string(kMaxUnpackedSize >> 20) +
                        " MiB a book may have; unpack it yourself if it really is a book");
    }
    // Measured against the size of the whole packed file, not the part read so far. The division
    // drops the fraction: 2,500 bytes from 1,000 count as 2. The floor of 1 avoids dividing by
    // zero.
    if (unpacked >= kRatioCheckedFrom &&
        unpacked / std::max<std::uint64_t>(source.size(), 1) > kMaxPackingRatio) {
      throw ImportError(name + " unpacks more than " + std::to_string(kMaxPackingRatio) +
                        " to one, which no book does: it looks like an archive bomb");
    }
    out.write(bytes);
    if (progress && !bytes.empty()) progress("unpacking", unpacked, 0);
  };
  try {
    while (held > 0) {
      decoder->decode({input.data(), held}, emit);
      held = source.read(input);
    }
    if (xz) xz->finish(emit);
    // Needed for all three formats: a gzip or bzip2 stream that is cut short just runs out of
    // input, without an error from its library.
    if (!decoder->ended()) throw Damage{"is cut short"};
  } catch (const Damage& damage) {
    throw ImportError(name + " " + damage.what + "; get a whole copy of it");
  }
  out.close();
  return packing;
}

}  // namespace vexo::tools
