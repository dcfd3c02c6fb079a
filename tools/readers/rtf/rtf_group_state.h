// What an RTF group holds to, each group beginning as the one around it and giving it back at its
// end: the destination of its text, the font (and so the code page) of its bytes, how many
// characters stand in for a \uN character, and the paragraph's properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/readers/rtf/rtf_destination.h"

namespace vexo::tools {

struct RtfGroupState {
  RtfDestination destination = RtfDestination::Body;
  std::int32_t font = -1;  // none set: the document's default
  // Characters (bytes, \'hh, control words) after \uN that stand in for it for older readers.
  std::int32_t unicodeSkip = 1;
  bool hidden = false;       // \v text, or a tracked deletion
  bool uprFallback = false;  // the older reader's half of \upr, whose \ud half is the one read
  bool inFootnote = false;
  // The paragraph's: its style, its outline level (0 for a top heading), and whether it stands
  // in a table.
  std::int32_t style = 0;
  std::int32_t outlineLevel = -1;
  bool inTable = false;
};

class RtfGroups {
 public:
  explicit RtfGroups(std::size_t depthLimit) : depthLimit_(depthLimit) { states_.reserve(16); }

  // A group begins as the current one; false when it would be nested past the limit.
  bool open();
  // The group ends; false when none is open.
  bool close();

  RtfGroupState& current() { return states_.empty() ? outside_ : states_.back(); }
  const RtfGroupState& current() const { return states_.empty() ? outside_ : states_.back(); }
  // Open groups: 1 inside the document's own.
  std::size_t depth() const { return states_.size(); }

 private:
  std::size_t depthLimit_;
  std::vector<RtfGroupState> states_;
  RtfGroupState outside_;
};

}  // namespace vexo::tools
