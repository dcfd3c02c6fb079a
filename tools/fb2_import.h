// FB2 books as device text, parsed in one streaming pass with libxml2's SAX parser, so a book of
// any size, and a text node of any length, passes through bounded memory. The network, external
// entities and DTDs stay off; libxml2's own limits on entity expansion stay on, and elements
// nested deeper than kMaxFb2Depth or with more than kMaxFb2Attributes attributes are refused, as
// are entities referred to for more than kMaxFb2EntityBytes (tools/input_limits.h).
//
// The body becomes paragraphs: one per <p>, verse line (<v>), subtitle and text author; titles,
// epigraphs, poems, stanzas, citations and sections set apart by empty lines. Binaries, the
// notes' bodies and note references are left out; other markup keeps just its text.
#pragma once

#include <string>
#include <vector>

#include "tools/byte_source.h"
#include "tools/device_text.h"

namespace vexo::tools {

struct Fb2Author {
  std::string firstName, middleName, lastName, nickname;  // UTF-8, spaces tidied
};

// From <title-info>.
struct Fb2Description {
  std::string title;  // UTF-8
  std::vector<Fb2Author> authors;
  std::string sequence;        // the series' name
  std::string sequenceNumber;  // the book's number in it
  std::string date;
};

// Writes the body and finishes the writer. `size` is the source's length for progress (0 when
// unknown). Throws ImportError naming `name` when the XML is not well-formed, is no FB2 book or
// goes past a limit.
Fb2Description importFb2(ByteSource& source, const std::string& name, std::uint64_t size,
                         DeviceTextWriter& writer, const ProgressCallback& progress);

}  // namespace vexo::tools
