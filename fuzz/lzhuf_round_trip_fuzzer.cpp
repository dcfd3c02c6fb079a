// The book tool's LZHUF encoder against the applet's decoder: any bytes, as the text of a book,
// compressed by the encoder and opened as the reading screen opens a book, must decode to exactly
// those bytes, ending where they end, without reading past the stream.
#include "fuzz/fuzz_support.h"
#include "storage/book_container.h"
#include "text/book_stream.h"
#include "text/lzhuf_decoder.h"
#include "text/text_source.h"
#include "tools/codec/lzhuf_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexo;
  using namespace vexo::fuzz;
  const std::span<const std::uint8_t> text(data, size);
  const Bytes stream = tools::compressBytes(text);

  sim::Firmware& device = freshFirmware();
  device.files().setContents(kFirstContainerFileId, stream);
  const std::uint64_t readBefore = device.bytesRead();
  openStream(kFirstContainerFileId, 0);
  rewindText();
  for (const std::uint8_t expected : text) {
    check(!decodeAtEnd(), "the decoder ended before the text did");
    check(decodeNextByte() == expected, "the decoder gave another byte than the encoder took");
    check(!decodeInputExhausted(), "the decoder ran out of the encoder's stream");
  }
  check(decodeAtEnd(), "the decoder went on past the text");
  check(device.bytesRead() - readBefore <= stream.size(),
        "the decoder read past the encoder's stream");
  closeStream();
  return 0;
}
