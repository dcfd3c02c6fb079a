#include "bench/classic_lzhuf.h"

#include <array>
#include <cstring>
#include <memory>

namespace vexo::bench {
namespace {

constexpr int kWindow = 4096;   // N
constexpr int kLookAhead = 60;  // F
constexpr int kThreshold = 2;
constexpr int kNil = kWindow;                            // the end of a tree
constexpr int kSymbols = 256 - kThreshold + kLookAhead;  // N_CHAR: literals and match lengths
constexpr int kTableSize = kSymbols * 2 - 1;             // T: the Huffman tree's nodes
constexpr int kRoot = kTableSize - 1;                    // R
constexpr unsigned kMaxFreq = 0x8000;

// The distance codes of the classic tables: for each upper six bits, its length and its code in
// the top bits of a byte, handed out in order, each the next free prefix.
struct PositionCodes {
  std::array<std::uint8_t, 64> length{};
  std::array<std::uint8_t, 64> code{};
};

constexpr PositionCodes makePositionCodes() {
  PositionCodes codes;
  constexpr int kCountOfLength[] = {0, 0, 0, 1, 3, 8, 12, 24, 16};  // by code length 0 to 8
  std::size_t upper = 0;
  unsigned next = 0;
  for (int length = 3; length <= 8; ++length) {
    for (int k = 0; k < kCountOfLength[length]; ++k, ++upper) {
      codes.length[upper] = static_cast<std::uint8_t>(length);
      codes.code[upper] = static_cast<std::uint8_t>(next);
      next += 1u << (8 - length);
    }
  }
  return codes;
}

constexpr PositionCodes kPositionCodes = makePositionCodes();

class ClassicEncoder {
 public:
  explicit ClassicEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

  void encode(std::span<const std::uint8_t> text);

 private:
  // The binary trees of the window: one per first byte, rooted at kWindow + 1 + byte, over the
  // positions whose next kLookAhead bytes they order.
  void initTree();
  void insertNode(int r);
  void deleteNode(int p);

  // The adaptive Huffman tree.
  void startHuff();
  void reconst();
  void update(int c);
  void encodeChar(unsigned c);
  void encodePosition(unsigned c);
  // Writes the top `length` bits of `code`.
  void putCode(int length, std::uint32_t code);
  void encodeEnd();

  std::vector<std::uint8_t>& out_;
  // The window, its first kLookAhead - 1 bytes repeated after it so that comparisons need no wrap.
  std::uint8_t textBuf_[kWindow + kLookAhead - 1] = {};
  int matchPosition_ = 0;
  int matchLength_ = 0;
  int lson_[kWindow + 1] = {};
  int rson_[kWindow + 257] = {};
  int dad_[kWindow + 1] = {};

  unsigned freq_[kTableSize + 1] = {};
  int prnt_[kTableSize + kSymbols] = {};  // a node's parent; above kTableSize, a symbol's leaf
  int son_[kTableSize] = {};              // a node's first child; kTableSize or more marks a leaf

  std::uint64_t putBuf_ = 0;
  int putLen_ = 0;
};

void ClassicEncoder::initTree() {
  for (int i = kWindow + 1; i <= kWindow + 256; ++i) rson_[i] = kNil;
  for (int i = 0; i < kWindow; ++i) dad_[i] = kNil;
}

// Inserts the string at r into its tree and finds the longest match on the way down; a string
// as long as the look-ahead takes the place of the older one it equals.
void ClassicEncoder::insertNode(int r) {
  int cmp = 1;
  const std::uint8_t* key = &textBuf_[r];
  int p = kWindow + 1 + key[0];
  rson_[r] = lson_[r] = kNil;
  matchLength_ = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson_[p] != kNil) {
        p = rson_[p];
      } else {
        rson_[p] = r;
        dad_[r] = p;
        return;
      }
    } else {
      if (lson_[p] != kNil) {
        p = lson_[p];
      } else {
        lson_[p] = r;
        dad_[r] = p;
        return;
      }
    }
    int i = 1;
    for (; i < kLookAhead; ++i) {
      if ((cmp = key[i] - textBuf_[p + i]) != 0) break;
    }
    if (i > kThreshold) {
      if (i > matchLength_) {
        matchPosition_ = ((r - p) & (kWindow - 1)) - 1;
        if ((matchLength_ = i) >= kLookAhead) break;
      }
      if (i == matchLength_) {
        const int c = ((r - p) & (kWindow - 1)) - 1;
        if (c < matchPosition_) matchPosition_ = c;
      }
    }
  }
  dad_[r] = dad_[p];
  lson_[r] = lson_[p];
  rson_[r] = rson_[p];
  dad_[lson_[p]] = r;
  dad_[rson_[p]] = r;
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = r;
  } else {
    lson_[dad_[p]] = r;
  }
  dad_[p] = kNil;
}

void ClassicEncoder::deleteNode(int p) {
  if (dad_[p] == kNil) return;
  int q = 0;
  if (rson_[p] == kNil) {
    q = lson_[p];
  } else if (lson_[p] == kNil) {
    q = rson_[p];
  } else {
    q = lson_[p];
    if (rson_[q] != kNil) {
      do {
        q = rson_[q];
      } while (rson_[q] != kNil);
      rson_[dad_[q]] = lson_[q];
      dad_[lson_[q]] = dad_[q];
      lson_[q] = lson_[p];
      dad_[lson_[p]] = q;
    }
    rson_[q] = rson_[p];
    dad_[rson_[p]] = q;
  }
  dad_[q] = dad_[p];
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = q;
  } else {
    lson_[dad_[p]] = q;
  }
  dad_[p] = kNil;
}

void ClassicEncoder::startHuff() {
  for (int i = 0; i < kSymbols; ++i) {
    freq_[i] = 1;
    son_[i] = i + kTableSize;
    prnt_[i + kTableSize] = i;
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    freq_[j] = freq_[i] + freq_[i + 1];
    son_[j] = i;
    prnt_[i] = prnt_[i + 1] = j;
  }
  freq_[kTableSize] = 0xFFFF;
  prnt_[kRoot] = 0;
}

// Halves the counts and builds the tree again.
void ClassicEncoder::reconst() {
  int j = 0;
  for (int i = 0; i < kTableSize; ++i) {
    if (son_[i] >= kTableSize) {
      freq_[j] = (freq_[i] + 1) / 2;
      son_[j] = son_[i];
      ++j;
    }
  }
  for (int i = 0, n = kSymbols; n < kTableSize; i += 2, ++n) {
    const unsigned f = freq_[n] = freq_[i] + freq_[i + 1];
    int k = n - 1;
    while (f < freq_[k]) --k;
    ++k;
    const auto moved = static_cast<std::size_t>(n - k);
    std::memmove(&freq_[k + 1], &freq_[k], moved * sizeof freq_[0]);
    freq_[k] = f;
    std::memmove(&son_[k + 1], &son_[k], moved * sizeof son_[0]);
    son_[k] = i;
  }
  for (int i = 0; i < kTableSize; ++i) {
    const int k = son_[i];
    if (k >= kTableSize) {
      prnt_[k] = i;
    } else {
      prnt_[k] = prnt_[k + 1] = i;
    }
  }
}

void ClassicEncoder::update(int c) {
  if (freq_[kRoot] == kMaxFreq) reconst();
  c = prnt_[c + kTableSize];
  do {
    const unsigned k = ++freq_[c];
    int l = c + 1;
    if (k > freq_[l]) {
      while (k > freq_[++l]) {
      }
      --l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const int i = son_[c];
      prnt_[i] = l;
      if (i < kTableSize) prnt_[i + 1] = l;
      const int j = son_[l];
      son_[l] = i;
      prnt_[j] = c;
      if (j < kTableSize) prnt_[j + 1] = c;
      son_[c] = j;
      c = l;
    }
  } while ((c = prnt_[c]) != 0);
}

// The code is gathered from the leaf up, in the top bits of a 32-bit word: the original's 16-bit
// word would drop the first steps of a code longer than 16 bits.
void ClassicEncoder::encodeChar(unsigned c) {
  std::uint32_t code = 0;
  int length = 0;
  int k = prnt_[c + kTableSize];
  do {
    code >>= 1;
    if (k & 1) code += 0x80000000u;
    ++length;
  } while ((k = prnt_[k]) != kRoot);
  putCode(length, code);
  update(static_cast<int>(c));
}

void ClassicEncoder::encodePosition(unsigned c) {
  const unsigned upper = c >> 6;
  putCode(kPositionCodes.length[upper], std::uint32_t{kPositionCodes.code[upper]} << 24);
  putCode(6, (c & 0x3Fu) << 26);
}

void ClassicEncoder::putCode(int length, std::uint32_t code) {
  putBuf_ = putBuf_ << length | code >> (32 - length);
  putLen_ += length;
  while (putLen_ >= 8) {
    putLen_ -= 8;
    out_.push_back(static_cast<std::uint8_t>(putBuf_ >> putLen_));
  }
  putBuf_ &= (std::uint64_t{1} << putLen_) - 1;
}

void ClassicEncoder::encodeEnd() {
  if (putLen_ > 0) putCode(8 - putLen_, 0);
}

void ClassicEncoder::encode(std::span<const std::uint8_t> text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  for (int shift = 0; shift < 32; shift += 8)
    out_.push_back(static_cast<std::uint8_t>(size >> shift));
  if (size == 0) return;
  std::size_t next = 0;  // the next byte of the text to read, as getc would
  const auto getc = [&]() -> int { return next < text.size() ? text[next++] : -1; };

  startHuff();
  initTree();
  int s = 0;
  int r = kWindow - kLookAhead;
  for (int i = s; i < r; ++i) textBuf_[i] = ' ';
  int len = 0;
  for (int c = 0; len < kLookAhead && (c = getc()) != -1; ++len)
    textBuf_[r + len] = static_cast<std::uint8_t>(c);
  for (int i = 1; i <= kLookAhead; ++i) insertNode(r - i);
  insertNode(r);
  do {
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= kThreshold) {
      matchLength_ = 1;
      encodeChar(textBuf_[r]);
    } else {
      encodeChar(static_cast<unsigned>(255 - kThreshold + matchLength_));
      encodePosition(static_cast<unsigned>(matchPosition_));
    }
    const int lastMatchLength = matchLength_;
    int i = 0;
    for (int c = 0; i < lastMatchLength && (c = getc()) != -1; ++i) {
      deleteNode(s);
      textBuf_[s] = static_cast<std::uint8_t>(c);
      if (s < kLookAhead - 1) textBuf_[s + kWindow] = static_cast<std::uint8_t>(c);
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      insertNode(r);
    }
    while (i++ < lastMatchLength) {
      deleteNode(s);
      s = (s + 1) & (kWindow - 1);
      r = (r + 1) & (kWindow - 1);
      if (--len) insertNode(r);
    }
  } while (len > 0);
  encodeEnd();
}

}  // namespace

std::vector<std::uint8_t> classicLzhufCompress(std::span<const std::uint8_t> text) {
  std::vector<std::uint8_t> stream;
  stream.reserve(text.size() / 2 + 16);
  // About 90 KiB of state: too much for a stack frame.
  const auto encoder = std::make_unique<ClassicEncoder>(stream);
  encoder->encode(text);
  return stream;
}

}  // namespace vexo::bench
