#include "sim/firmware/heap.h"

namespace vexo::sim {

HostWord Heap::allocate(std::uint32_t size) {
  const std::uint64_t rounded = (static_cast<std::uint64_t>(size) + 7u) & ~std::uint64_t{7};
  // Freed space is not reused: a launch allocates a handful of blocks.
  if (rounded == 0 || used_ + rounded > size_) return 0;
  const HostWord block = base_ + used_;
  used_ += static_cast<std::uint32_t>(rounded);
  live_[block] = size;
  if (watcher_) watcher_(block, size);
  return block;
}

bool Heap::release(HostWord block) { return live_.erase(block) == 1; }

void Heap::reset() {
  used_ = 0;
  live_.clear();
}

}  // namespace vexo::sim
