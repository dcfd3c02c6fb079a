// The firmware's heap for memAlloc and memFree, with every block tracked so that tests can see
// what the applet holds.
#pragma once

#include <cstdint>
#include <map>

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

 private:
  HostWord base_;
  std::uint32_t size_;
  std::uint32_t used_ = 0;
  std::map<HostWord, std::uint32_t> live_;
};

}  // namespace vexo::sim
