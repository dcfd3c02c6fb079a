#include "cli/committed_change.h"

#include <utility>

namespace vexo::cli {
namespace {

// One command runs per process.
std::string& change() {
  static std::string text;
  return text;
}

}  // namespace

void noteCommittedChange(std::string text) { change() = std::move(text); }

const std::string& committedChange() { return change(); }

}  // namespace vexo::cli
