// The elements open around a book's text, innermost last, each with what its reader keeps of it,
// for the block walk and for the readers that look a document over before it is walked. An
// element that is skipped hides all it holds: those inside it are skipped too.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vexo::tools {

template <class Frame>
class OpenElements {
 public:
  // Opens an element; false when it is skipped, being `skipped` or inside one that is.
  bool open(bool skipped, Frame frame = {}) {
    skipped = skipped || skipping();
    entries_.push_back({std::move(frame), skipped});
    if (skipped) ++skipping_;
    return !skipped;
  }
  // Closes the innermost element: its frame, or nothing when it was skipped or none is open.
  std::optional<Frame> close() {
    if (entries_.empty()) return std::nullopt;
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    if (entry.skipped) {
      --skipping_;
      return std::nullopt;
    }
    return std::move(entry.frame);
  }

  bool skipping() const { return skipping_ > 0; }
  std::size_t depth() const { return entries_.size(); }
  // The frame of the element opened at `depth` (0 the outermost), or of the innermost; it must
  // be open and not skipped.
  Frame& at(std::size_t depth) { return entries_[depth].frame; }
  Frame& innermost() { return entries_.back().frame; }

 private:
  struct Entry {
    Frame frame;
    bool skipped;
  };
  std::vector<Entry> entries_;
  std::size_t skipping_ = 0;  // entries skipped
};

}  // namespace vexo::tools
