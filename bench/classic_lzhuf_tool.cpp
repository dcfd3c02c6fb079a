// classic_lzhuf IN OUT: the classic encoder as a program of its own, so that a whole run of it
// can be timed against a whole run of `vexobook add` or `vexobook compress` on the same bytes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/classic_lzhuf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: classic_lzhuf IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "classic_lzhuf: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> text{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  const std::vector<std::uint8_t> stream = vexo::bench::classicLzhufCompress(text);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stream.data()),
            static_cast<std::streamsize>(stream.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "classic_lzhuf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
