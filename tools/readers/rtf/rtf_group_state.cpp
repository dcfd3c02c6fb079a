/*
 * Keeps group states as a stack: opening a group copies the current state, closing it drops the
 * copy.
 */
#include "tools/readers/rtf/rtf_group_state.h"

namespace vexo::tools {

bool RtfGroups::open() {
  if (states_.size() >= depthLimit_) return false;
  states_.push_back(current());
  return true;
}

bool RtfGroups::close() {
  if (states_.empty()) return false;
  states_.pop_back();
  return true;
}

}  // namespace vexo::tools
