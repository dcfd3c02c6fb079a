// The character encodings of the text files the book tool reads, and what is known of each: its
// name in messages, its --encoding spellings, the name iconv and libxml2 know it by. The
// single-byte code pages are read by a table of 256 characters that glibc's iconv fills in once.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vexo::tools {

enum class TextEncoding {
  Utf8,
  Utf16Le,
  Utf16Be,
  Cp1251,
  Koi8r,
  Koi8u,
  Cp866,
  Cp1125,
  Iso8859_5,
  MacCyrillic,
  Cp855,
  Latin1,
  Cp1252,
};

// The Cyrillic code pages that detection tells apart, commonest first: a tie goes to the first.
inline constexpr std::array kCyrillicCodePages = {
    TextEncoding::Cp1251,    TextEncoding::Koi8r,       TextEncoding::Cp866,
    TextEncoding::Iso8859_5, TextEncoding::MacCyrillic, TextEncoding::Cp855,
};

// A code page that is another with Ukrainian letters in place of a few other characters (box
// drawing in KOI8-R, Belarusian letters and symbols in code page 866), so that Russian text is
// the same bytes in both. It is told from the other once that has been chosen.
struct UkrainianVariant {
  TextEncoding base;
  TextEncoding variant;
};
inline constexpr std::array kUkrainianVariants = {
    UkrainianVariant{TextEncoding::Koi8r, TextEncoding::Koi8u},
    UkrainianVariant{TextEncoding::Cp866, TextEncoding::Cp1125},
};

// "UTF-8", "code page 1251", "KOI8-R", "Mac Cyrillic": for messages.
std::string_view encodingName(TextEncoding encoding);
// The --encoding spelling: "utf-8", "cp1251", "mac-cyrillic".
std::string_view encodingOption(TextEncoding encoding);
// The name iconv and libxml2 know: "UTF-8", "windows-1251", "MAC-CYRILLIC".
const char* iconvNameOf(TextEncoding encoding);
// Any spelling of --encoding or of a charset: "utf-16" (little-endian unless a byte order mark
// says otherwise), "windows-1251", "ibm866", "x-mac-cyrillic", "iso-8859-1"; case does not matter.
std::optional<TextEncoding> encodingNamed(std::string_view name);
// "utf-8, utf-16, utf-16le, ... or cp1252": what --encoding takes, for help and errors.
std::string encodingOptionList();

bool isUtf16(TextEncoding encoding);
bool isSingleByte(TextEncoding encoding);

using ByteCharacters = std::array<char32_t, 256>;
// The character each byte stands for in a single-byte code page, U+FFFD where it assigns none.
// Throws std::runtime_error when iconv cannot convert from the code page.
const ByteCharacters& byteCharactersOf(TextEncoding encoding);
// The same of any single-byte code page by the name iconv knows it by ("CP1250").
ByteCharacters byteCharactersByIconv(const char* codePage);

}  // namespace vexo::tools
