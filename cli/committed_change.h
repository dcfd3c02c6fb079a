// What a command has changed for good, such as books written into a library. Once a change is in,
// a later failure (standard output that cannot be written) must say that it was made and what it
// was, rather than leave the user to think that nothing was done.
#pragma once

#include <string>

namespace vexo::cli {

// Called once the change is in: "removed "voyna" (book 3) from 1209.vbd".
void noteCommittedChange(std::string change);
// The change noted, or an empty text when the command changed nothing.
const std::string& committedChange();

}  // namespace vexo::cli
