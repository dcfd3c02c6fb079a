/*
 * Keeps one table row per encoding and answers every question about names and spellings from it,
 * so the option parser, the help text and the messages cannot disagree. For single-byte code pages
 * it also builds a table of 256 characters by running each byte through iconv. byteCharactersOf
 * caches those tables by encoding, while byteCharactersByIconv builds a new one at each call.
 */
#include "tools/encodings/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "common/ascii_case.h"

namespace vexo::tools {
namespace {

// The first spelling is the one encodingOption returns and encodingOptionList prints. Spellings
// must be lower case, since encodingNamed lowers its input before comparing.
struct EncodingFacts {
  TextEncoding encoding;
  std::string_view name;
  const char* iconvName;
  // The --encoding spelling first, then the other names it goes by.
  std::array<std::string_view, 5> spellings;
};

// In the order --encoding lists them.
constexpr EncodingFacts kEncodings[] = {
    {TextEncoding::Utf8, "UTF-8", "UTF-8", {"utf-8", "utf8"}},
    {TextEncoding::Utf16Le, "UTF-16LE", "UTF-16LE", {"utf-16", "utf16", "utf-16le", "utf16le"}},
    {TextEncoding::Utf16Be, "UTF-16BE", "UTF-16BE", {"utf-16be", "utf16be"}},
    {TextEncoding::Cp1251,
     "code page 1251",
     "windows-1251",
     {"cp1251", "windows-1251", "win-1251", "x-cp1251"}},
    {TextEncoding::Koi8r, "KOI8-R", "KOI8-R", {"koi8-r", "koi8r"}},
    {TextEncoding::Koi8u, "KOI8-U", "KOI8-U", {"koi8-u", "koi8u"}},
    {TextEncoding::Cp866, "code page 866", "CP866", {"cp866", "ibm866", "866"}},
    {TextEncoding::Cp1125, "code page 1125", "CP1125", {"cp1125", "ruscii", "1125"}},
    {TextEncoding::Iso8859_5,
     "ISO-8859-5",
     "ISO-8859-5",
     {"iso-8859-5", "iso8859-5", "iso_8859-5", "cyrillic"}},
    {TextEncoding::MacCyrillic,
     "Mac Cyrillic",
     "MAC-CYRILLIC",
     {"mac-cyrillic", "maccyrillic", "x-mac-cyrillic"}},
    {TextEncoding::Cp855, "code page 855", "CP855", {"cp855", "ibm855", "855"}},
    {TextEncoding::Latin1,
     "Latin-1",
     "ISO-8859-1",
     {"latin-1", "latin1", "iso-8859-1", "iso8859-1", "iso_8859-1"}},
    {TextEncoding::Cp1252, "code page 1252", "windows-1252", {"cp1252", "windows-1252"}},
};

// Relies on Cp1252 staying the last enumerator. An enumerator added before it without a row here
// stops the build.
static_assert(std::size(kEncodings) == static_cast<std::size_t>(TextEncoding::Cp1252) + 1,
              "every encoding is described once");

const EncodingFacts& factsOf(TextEncoding encoding) {
  for (const EncodingFacts& facts : kEncodings) {
    if (facts.encoding == encoding) return facts;
  }
  // Reached only by a value that has no row; it is then described as UTF-8.
  return kEncodings[0];
}

}  // namespace

// Each byte converted on its own: a code page of single bytes keeps no state between them.
ByteCharacters byteCharactersByIconv(const char* codePage) {
  // The byte order is named so that iconv writes no byte order mark ahead of the character and the
  // bytes can be put together the same way on any machine.
  const iconv_t converter = iconv_open("UTF-32LE", codePage);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv cannot read ") + codePage + ": " +
                             std::strerror(errno) + " (are glibc's gconv modules installed?)");
  }
  ByteCharacters characters{};
  for (std::size_t b = 0; b < characters.size(); ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    // Returns the converter to its initial state, so that nothing from the byte before affects
    // this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    const bool one = done != static_cast<std::size_t>(-1) && inLeft == 0 && outLeft == 4;
    // Lowest byte first: 0xC0 in windows-1251 comes out as 10 04 00 00, which makes U+0410.
    characters[b] = one ? char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 |
                              char32_t{out[3]} << 24
                        : char32_t{0xFFFD};
  }
  iconv_close(converter);
  return characters;
}

std::string_view encodingName(TextEncoding encoding) { return factsOf(encoding).name; }

std::string_view encodingOption(TextEncoding encoding) { return factsOf(encoding).spellings[0]; }

const char* iconvNameOf(TextEncoding encoding) { return factsOf(encoding).iconvName; }

std::optional<TextEncoding> encodingNamed(std::string_view name) {
  const std::string key = common::asciiLowered(name);
  for (const EncodingFacts& facts : kEncodings) {
    for (const std::string_view spelling : facts.spellings) {
      // Rows with fewer than five spellings are padded with empty ones, which an empty name would
      // otherwise match.
      if (!spelling.empty() && spelling == key) return facts.encoding;
    }
  }
  return std::nullopt;
}

std::string encodingOptionList() {
  std::string list;
  for (const EncodingFacts& facts : kEncodings) {
    // The address tells the last row, which gets " or " before it instead of a comma.
    if (!list.empty()) list += &facts == std::end(kEncodings) - 1 ? " or " : ", ";
    list += encodingOption(facts.encoding);
  }
  return list;
}

bool isUtf16(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

// Defined by exclusion: a new multi-byte encoding must be ruled out here, or TextDecoder would
// read it through a table.
bool isSingleByte(TextEncoding encoding) {
  return encoding != TextEncoding::Utf8 && !isUtf16(encoding);
}

const ByteCharacters& byteCharactersOf(TextEncoding encoding) {
  // Each filled in when first asked for; the book tool reads on one thread.
  static std::array<std::optional<ByteCharacters>, std::size(kEncodings)> tables;
  // Indexed by the enumerator's value, not by its row, so the order of kEncodings does not matter
  // here.
  std::optional<ByteCharacters>& table = tables.at(static_cast<std::size_t>(encoding));
  // If the conversion throws, the slot stays empty and the next call tries again.
  if (!table) table = byteCharactersByIconv(iconvNameOf(encoding));
  // The static array never moves, so callers may keep the address, as TextDecoder does.
  return *table;
}

}  // namespace vexo::tools
