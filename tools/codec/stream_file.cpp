#include "tools/codec/stream_file.h"

#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "tools/codec/lzhuf_encoder.h"
#include "tools/files/command_output.h"

namespace vexo::tools {
namespace {

// An ostream's buffer that hands every byte straight to the output; its errors propagate.
class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(CommandOutput& output) : output_(output) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    output_.write(std::string_view(bytes, static_cast<std::size_t>(count)));
    return count;
  }
  int_type overflow(int_type byte) override {
    if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
    const char c = traits_type::to_char_type(byte);
    output_.write(std::string_view(&c, 1));
    return byte;
  }

 private:
  CommandOutput& output_;
};

}  // namespace

void writeStreamFile(const std::filesystem::path& input, const std::filesystem::path& output) {
  // Before the output is opened: a FIFO would wait for its reader first.
  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) {
    throw std::runtime_error("cannot read " + input.string() + ": " +
                             (error ? error.message() : std::string("not a regular file")));
  }
  CommandOutput out(output);
  OutputBuffer buffer(out);
  std::ostream stream(&buffer);
  stream.exceptions(std::ios::badbit);  // rethrows the output's own error, which names the file
  compressFile(input, stream);
  out.commit();
}

}  // namespace vexo::tools
