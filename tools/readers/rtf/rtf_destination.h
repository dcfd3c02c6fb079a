// Where the text of an RTF group goes: the destinations the RTF reader tells apart by the control
// word that opens them, and those it passes over with all they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexo::tools {

enum class RtfDestination : std::uint8_t {
  Body,        // the document's text
  Skipped,     // pictures, objects, headers and footers, field codes, unknown \* destinations
  FontTable,   // read for the fonts' code pages
  StyleSheet,  // read for the styles that are headings
  StyleEntry,  // one style of the style sheet, its name its text
  Info,        // the document's information: its title and author are read
  InfoField,   // another field of the information, passed over
  Title,
  Author,
  Footnote,  // a footnote or endnote, read among the notes
  ListText,  // a list item's number or bullet, as the writer laid it out
};

// The destination a control word opens: nullopt for the words that open none. `starred`: it came
// after \*, so that an unknown one is passed over.
std::optional<RtfDestination> destinationOpenedBy(std::string_view word, bool starred);

}  // namespace vexo::tools
