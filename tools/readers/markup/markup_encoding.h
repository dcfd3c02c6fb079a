// Which encoding an HTML, XHTML or XML document is in. A byte order mark decides; otherwise what
// the document declares in its first 8 KiB (<?xml ... encoding="..."?>, <meta charset="...">, or
// <meta http-equiv="Content-Type" content="text/html; charset=...">), when libxml2 can read it
// and the bytes do not plainly contradict it; otherwise it is detected from the bytes as for
// plain text (tools/encodings/encoding_detection.h), the markup being ASCII.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/encodings/encoding_detection.h"
#include "tools/files/byte_source.h"

namespace vexo::tools {

struct HtmlEncoding {
  std::string parserName;         // as libxml2 takes it: "UTF-8", "windows-1251"
  std::string description;        // for messages: "code page 1251, as declared"
  std::size_t byteOrderMark = 0;  // bytes to leave out at the start
};

// The encoding a document's start (its first 8 KiB) declares, lowercased ("windows-1251"), if it
// declares one.
std::optional<std::string> declaredHtmlEncoding(std::string_view start);

// The encoding a document's bytes show when they contradict the one it declares (ours or iconv's
// name): UTF-8 with letters in it declared as a code page of single bytes, or a code page's
// letters declared as UTF-8. Nothing when the declaration may hold.
std::optional<TextEncoding> encodingShownAgainst(std::string_view declared,
                                                 const DetectedEncoding& detected);

// An XML document's (an FB2 book's) encoding when it is not read as it declares: `forced`
// (--encoding), or the encoding detected when its bytes contradict the declaration, or UTF-8,
// XML's own without one. As libxml2 takes it, with a note for messages ("UTF-8, though it
// declares windows-1251"). Nothing when the declaration holds or a byte order mark decides.
struct EncodingCorrection {
  std::string parserName;
  std::string note;
};
std::optional<EncodingCorrection> xmlEncodingCorrection(const SourceOpener& open,
                                                        const std::optional<TextEncoding>& forced);

// `forced` (--encoding) overrides what the document says. Throws ImportError naming `name` when
// the document holds NUL bytes but neither a byte order mark nor a declaration.
HtmlEncoding htmlEncodingOf(const SourceOpener& open, const std::optional<TextEncoding>& forced,
                            const std::string& name);

}  // namespace vexo::tools
