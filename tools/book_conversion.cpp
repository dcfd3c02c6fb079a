/*
 * Copies progress reports into a list and replays them in order, leaving the list intact.
 */
#include "tools/book_conversion.h"

namespace vexo::tools {

void ProgressSteps::add(std::string_view what, std::uint64_t done, std::uint64_t total) {
  // Only the last step is compared: A, A, B keeps two, but A, B, A keeps all three.
  if (!steps_.empty() && steps_.back().what == what && steps_.back().done == done &&
      steps_.back().total == total)
    return;
  steps_.push_back({std::string(what), done, total});
}

void ProgressSteps::tell(const ProgressCallback& progress) const {
  for (const ProgressStep& step : steps_) progress(step.what, step.done, step.total);
}

}  // namespace vexo::tools
