// The firmware's heap for memAlloc and memFree, with every block tracked so that tests can see
// what the applet holds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "host/host_word.h"

namespace vexo::sim {

class Heap {
 public:
  Heap(HostWord base, std::uint32_t size) : base_(base), size_(size) {}

  // Blocks are 8-byte aligned; 0 when the heap is exhausted.
  HostWord allocate(std::uint32_t size);
  // False for an address that is not a live block.
  bool release(HostWord block);
  void reset();

  const std::map<HostWord, std::uint32_t>& liveBlocks() const { return live_; }

  // For tests: called with each block as it is handed out, before the applet has it, so a test
  // can see when it was asked for or put a guard pattern after it.
  using AllocationWatcher = std::function<void(HostWord block, std::uint32_t size)>;
  void watchAllocations(AllocationWatcher watcher) { watcher_ = std::move(watcher); }

 private:
  HostWord base_;
  std::uint32_t size_;
  std::uint32_t used_ = 0;
  std::map<HostWord, std::uint32_t> live_;
  AllocationWatcher watcher_;
};

}  // namespace vexo::sim
