// One reading of an RTF document from its start, token by token (rtf_tokenizer.h): groups and
// their state (rtf_group_state.h), destinations, the font table's code pages and the style
// sheet's headings, text decoded (\'hh in its font's code page, \uN with the characters that
// stand in for it passed over) and handed to the blocks (rtf_blocks.h). The text's reading leaves
// the notes out, putting their markers where they stand; the notes' reading takes only them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/device_text/book_description.h"
#include "tools/encodings/text_encoding.h"
#include "tools/files/byte_source.h"
#include "tools/readers/rtf/rtf_blocks.h"

namespace vexo::tools {

enum class RtfPassKind { Text, Notes };

// What the text's reading finds of the notes for theirs: each note's marker, in order, empty for
// one whose reference is the writer's own sign ("*") rather than a number.
struct RtfNotes {
  std::vector<std::u32string> markers;
  std::uint64_t count = 0;
};

struct RtfPassSettings {
  RtfPassKind kind = RtfPassKind::Text;
  std::optional<TextEncoding> forced;  // read every \'hh in it, whatever the fonts say
  std::string name;                    // of the file, for messages
};

// Reads the document from `source` into `blocks`; the text's reading fills `notes` and, when
// given, `description` (\info's title and author). Returns false when the source ends before the
// document's groups do. Throws ImportError naming the file when it is no RTF document or nests
// groups past the limit.
bool readRtfPass(ByteSource& source, const std::function<void(std::size_t)>& consumed,
                 const RtfPassSettings& settings, RtfBlocks& blocks, RtfNotes& notes,
                 BookDescription* description);

}  // namespace vexo::tools
