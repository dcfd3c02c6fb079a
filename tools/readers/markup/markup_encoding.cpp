/*
 * Picks the encoding a markup document is parsed in and words a note saying why. The start is read
 * for a mark and a declaration; where neither the caller nor a mark settles it, the whole source
 * may be read again for detection, which checks a declaration or stands in for one. Each pass
 * calls the opener anew, so it must give the document from its first byte every time. XML gets
 * only a correction to its declaration, HTML a complete answer or an ImportError.
 */
#include "tools/readers/markup/markup_encoding.h"

#include <memory>

#include "common/ascii_case.h"
#include "tools/files/import_error.h"
#include "tools/readers/markup/html_parser.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// The declarations are looked for in this many bytes from the start.
constexpr std::size_t kEncodingDeclarationWindow = 8192;

struct ByteOrderMark {
  TextEncoding encoding;
  std::size_t length;
};

std::optional<ByteOrderMark> byteOrderMarkOf(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{TextEncoding::Utf8, 3};
  if (start.starts_with("\xFF\xFE")) return ByteOrderMark{TextEncoding::Utf16Le, 2};
  if (start.starts_with("\xFE\xFF")) return ByteOrderMark{TextEncoding::Utf16Be, 2};
  return std::nullopt;
}

// The value that follows `key`, spaces and "=" in lowercased markup: quoted, or up to a space,
// ";", "/" or ">".
std::optional<std::string> valueAfter(std::string_view markup, std::string_view key) {
  // An occurrence with no "=" after it is passed over: in name="charset" the key is followed by a
  // quote, so the search goes on.
  for (std::size_t at = markup.find(key); at != std::string_view::npos;
       at = markup.find(key, at + 1)) {
    std::size_t i = at + key.size();
    while (i < markup.size() && markup[i] == ' ') ++i;
    if (i >= markup.size() || markup[i] != '=') continue;
    ++i;
    while (i < markup.size() && markup[i] == ' ') ++i;
    if (i < markup.size() && (markup[i] == '"' || markup[i] == '\'')) ++i;
    // In content="text/html; charset=windows-1251" no quote opens after the "=" of charset, and
    // the attribute's own closing quote ends the value.
    const std::size_t end = markup.find_first_of("\"' ;/>", i);
    const std::string_view value = markup.substr(i, end == std::string_view::npos ? end : end - i);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::string startOf(const SourceOpener& open) {
  const std::unique_ptr<ByteSource> source = open();
  std::string start(kEncodingDeclarationWindow, '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the window is full or
  // the source ends.
  while (got < start.size()) {
    const std::size_t more = source->read(
        std::span(reinterpret_cast<std::uint8_t*>(start.data()) + got, start.size() - got));
    if (more == 0) break;
    got += more;
  }
  start.resize(got);
  return start;
}

DetectedEncoding detectedEncoding(const SourceOpener& open) {
  const std::unique_ptr<ByteSource> source = open();
  EncodingDetector detector;
  readAll(*source, kChunk,
          [&detector](std::span<const std::uint8_t> bytes) { detector.feed(bytes); });
  return detector.result();
}

}  // namespace

std::optional<std::string> declaredHtmlEncoding(std::string_view start) {
  const std::string markup = common::asciiLowered(start.substr(0, kEncodingDeclarationWindow));
  const std::size_t first = markup.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && markup.compare(first, 5, "<?xml") == 0) {
    // Without a "?>" `end` is npos and the computed length exceeds the text, so substr takes
    // everything up to the end of the window.
    const std::size_t end = markup.find("?>", first);
    if (auto value = valueAfter(std::string_view(markup).substr(first, end - first), "encoding"))
      return value;
  }
  for (std::size_t at = markup.find("<meta"); at != std::string::npos;
       at = markup.find("<meta", at + 1)) {
    const std::size_t end = markup.find('>', at);
    if (auto value = valueAfter(std::string_view(markup).substr(at, end - at), "charset"))
      return value;
  }
  return std::nullopt;
}

std::optional<TextEncoding> encodingShownAgainst(std::string_view declared,
                                                 const DetectedEncoding& detected) {
  const std::optional<TextEncoding> named = encodingNamed(declared);
  // A name that is not one of ours cannot be compared, and bytes flagged as ASCII or binary are
  // not held against the declaration.
  if (!named || detected.binary || detected.ascii) return std::nullopt;
  if (*named == TextEncoding::Utf8 && isSingleByte(detected.encoding)) return detected.encoding;
  // windows-1251 declared over bytes detected as UTF-8 gives UTF-8; one code page declared and
  // another detected falls through, which leaves the declaration in force.
  if (isSingleByte(*named) && detected.encoding == TextEncoding::Utf8) return TextEncoding::Utf8;
  return std::nullopt;
}

std::optional<EncodingCorrection> xmlEncodingCorrection(const SourceOpener& open,
                                                        const std::optional<TextEncoding>& forced) {
  if (forced)
    return EncodingCorrection{iconvNameOf(*forced),
                              std::string(encodingName(*forced)) + ", as asked"};
  const std::string start = startOf(open);
  // With a mark there is nothing to correct, and the full read for detection is spared.
  if (byteOrderMarkOf(start)) return std::nullopt;
  const std::optional<std::string> declared = declaredHtmlEncoding(start);
  const DetectedEncoding detected = detectedEncoding(open);
  // XML that declares nothing is UTF-8, so the bytes are held against that; binary content yields
  // no correction here, not an error.
  const std::optional<TextEncoding> shown =
      encodingShownAgainst(declared.value_or("utf-8"), detected);
  if (!shown) return std::nullopt;
  std::string note = std::string(encodingName(*shown)) + ", though it declares " +
                     (declared ? *declared : "nothing, which is UTF-8");
  if (detected.guessedOver) note += guessNote(*detected.guessedOver);
  return EncodingCorrection{iconvNameOf(*shown), note};
}

HtmlEncoding htmlEncodingOf(const SourceOpener& open, const std::optional<TextEncoding>& forced,
                            const std::string& name) {
  const std::string start = startOf(open);
  const std::optional<ByteOrderMark> mark = byteOrderMarkOf(start);
  if (forced) {
    TextEncoding encoding = *forced;
    // Forced UTF-16 takes its byte order from the mark: utf-16le asked for over FE FF becomes
    // UTF-16BE, and the two mark bytes are skipped. A mark of another encoding than the one chosen
    // is not skipped.
    if (mark && isUtf16(encoding) && isUtf16(mark->encoding)) encoding = mark->encoding;
    const std::size_t skip = mark && mark->encoding == encoding ? mark->length : 0;
    return {iconvNameOf(encoding), std::string(encodingName(encoding)) + ", as asked", skip};
  }
  if (mark) {
    return {iconvNameOf(mark->encoding),
            std::string(encodingName(mark->encoding)) + ", by its byte order mark", mark->length};
  }
  std::string unknown;
  if (std::optional<std::string> declared = declaredHtmlEncoding(start)) {
    // A declaration read as ASCII is in no UTF-16.
    if (declared->starts_with("utf-16")) declared = "utf-8";
    // A name of ours goes to the parser as iconv spells it ("x-mac-cyrillic" is not iconv's).
    if (const std::optional<TextEncoding> known = encodingNamed(*declared)) {
      // The declaration is checked against the whole document before it is used, at the cost of a
      // second pass.
      const DetectedEncoding detected = detectedEncoding(open);
      if (const std::optional<TextEncoding> shown = encodingShownAgainst(*declared, detected)) {
        std::string description =
            std::string(encodingName(*shown)) + ", detected: it declares " + *declared;
        if (detected.guessedOver) description += guessNote(*detected.guessedOver);
        return {iconvNameOf(*shown), description, 0};
      }
      return {iconvNameOf(*known), std::string(encodingName(*known)) + ", as declared"};
    }
    // A name only libxml2 knows is used without comparing it with the bytes; one that neither
    // knows is kept for the message, and detection takes over.
    if (isKnownEncoding(*declared)) return {*declared, *declared + ", as declared"};
    unknown = "; it declares " + *declared + ", which is unknown";
  }
  const DetectedEncoding detected = detectedEncoding(open);
  // Reached only without a mark and without a readable declaration; NUL bytes under a usable
  // declaration do not raise this error.
  if (detected.binary) {
    throw ImportError(name +
                      " holds NUL bytes, so it is no HTML document; if it is UTF-16 without a "
                      "byte order mark, give --encoding utf-16le or --encoding utf-16be");
  }
  std::string description = std::string(encodingName(detected.encoding)) + ", detected" + unknown;
  if (detected.guessedOver) description += guessNote(*detected.guessedOver);
  return {iconvNameOf(detected.encoding), description, 0};
}

}  // namespace vexo::tools
