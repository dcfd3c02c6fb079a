/*
 * Tells which destination, if any, an RTF control word opens. The words sit in a sorted table that
 * is searched by halves, and the star before a word matters only when the table does not hold it.
 * Text to be left out of the book, such as page headers and pictures, maps to Skipped.
 */
#include "tools/readers/rtf/rtf_destination.h"

#include <algorithm>
#include <iterator>

namespace vexo::tools {
namespace {

struct NamedDestination {
  // Written without its backslash. It views a string literal, which lives as long as the program.
  std::string_view word;
  RtfDestination destination;
};

// In the order of their words, for the binary search.
constexpr NamedDestination kDestinations[] = {
    {"aftncn", RtfDestination::Skipped},
    {"aftnsep", RtfDestination::Skipped},
    {"aftnsepc", RtfDestination::Skipped},
    {"annotation", RtfDestination::Skipped},
    {"atnauthor", RtfDestination::Skipped},
    {"atndate", RtfDestination::Skipped},
    {"atnicn", RtfDestination::Skipped},
    {"atnid", RtfDestination::Skipped},
    {"atnref", RtfDestination::Skipped},
    {"atntime", RtfDestination::Skipped},
    {"author", RtfDestination::Author},
    {"bkmkend", RtfDestination::Skipped},
    {"bkmkstart", RtfDestination::Skipped},
    {"colortbl", RtfDestination::Skipped},
    {"datafield", RtfDestination::Skipped},
    {"do", RtfDestination::Skipped},
    {"fldinst", RtfDestination::Skipped},
    {"fonttbl", RtfDestination::FontTable},
    {"footer", RtfDestination::Skipped},
    {"footerf", RtfDestination::Skipped},
    {"footerl", RtfDestination::Skipped},
    {"footerr", RtfDestination::Skipped},
    {"footnote", RtfDestination::Footnote},
    {"ftncn", RtfDestination::Skipped},
    {"ftnsep", RtfDestination::Skipped},
    {"ftnsepc", RtfDestination::Skipped},
    {"header", RtfDestination::Skipped},
    {"headerf", RtfDestination::Skipped},
    {"headerl", RtfDestination::Skipped},
    {"headerr", RtfDestination::Skipped},
    {"info", RtfDestination::Info},
    {"listoverridetable", RtfDestination::Skipped},
    {"listtable", RtfDestination::Skipped},
    {"listtext", RtfDestination::ListText},
    {"nonshppict", RtfDestination::Skipped},
    {"object", RtfDestination::Skipped},
    {"pict", RtfDestination::Skipped},
    {"pntext", RtfDestination::ListText},
    {"pntxta", RtfDestination::Skipped},
    {"pntxtb", RtfDestination::Skipped},
    {"revtbl", RtfDestination::Skipped},
    {"rxe", RtfDestination::Skipped},
    {"shpinst", RtfDestination::Skipped},
    {"shppict", RtfDestination::Skipped},
    {"shprslt", RtfDestination::Skipped},
    {"sp", RtfDestination::Skipped},
    {"stylesheet", RtfDestination::StyleSheet},
    {"tc", RtfDestination::Skipped},
    {"tcn", RtfDestination::Skipped},
    {"template", RtfDestination::Skipped},
    {"title", RtfDestination::Title},
    {"txe", RtfDestination::Skipped},
    {"xe", RtfDestination::Skipped},
};

}  // namespace

// A listed word gives its destination, starred or not. An unlisted one gives Skipped when starred
// and nothing otherwise, so the caller can tell an ordinary control word from a group to pass
// over.
std::optional<RtfDestination> destinationOpenedBy(std::string_view word, bool starred) {
  // The search compares bytes, so a new row must go in its sorted place, a prefix before longer
  // words ("footer", "footerf"); a misplaced row may not be found.
  const auto found = std::lower_bound(
      std::begin(kDestinations), std::end(kDestinations), word,
      [](const NamedDestination& named, std::string_view w) { return named.word < w; });
  // The search returns the first row not below the word: "b" lands on "bkmkend", hence the test
  // for equality.
  if (found != std::end(kDestinations) && found->word == word) return found->destination;
  // In RTF the star marks a destination that a reader may ignore when it does not know the word.
  if (starred) return RtfDestination::Skipped;
  return std::nullopt;
}

}  // namespace vexo::tools
