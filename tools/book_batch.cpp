#include "tools/book_batch.h"

#include <sched.h>

#include <algorithm>
#include <stdexcept>

#include "common/signal_cleanup.h"

namespace vexo::tools {

unsigned defaultConversionThreads() {
  // Processors the run may use (as taskset limits them), not those the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

BookBatch::BookBatch(std::vector<std::filesystem::path> books, unsigned threads,
                     std::vector<ConversionFiles> files, Conversion convert)
    : books_(std::move(books)),
      files_(std::move(files)),
      convert_(std::move(convert)),
      converted_(files_.size()) {
  // One thread is the caller's own: each book is converted in its turn, as it always was.
  if (threads < 2) return;
  // The threads start with the caught signals held, and keep them so: a signal then comes to the
  // thread that holds them back around a commit, and its cleanup runs there.
  const common::SignalHold hold;
  for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
}

BookBatch::~BookBatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BookBatch::work() {
  const std::function<void()> stopIfAsked = [this] {
    const std::lock_guard lock(mutex_);
    if (stopping_) throw std::runtime_error("the run ended before this book's turn");
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    // A book waits for its set of files to be free: for the book before it in the set to have
    // had its turn, which ends when the book after that is handed over.
    changed_.wait(lock, [this] {
      const std::size_t done = handedOver_ == 0 ? 0 : handedOver_ - 1;
      return stopping_ || claimed_ == books_.size() || claimed_ < done + files_.size();
    });
    if (stopping_ || claimed_ == books_.size()) return;
    const std::size_t book = claimed_++;
    const std::size_t set = book % files_.size();
    lock.unlock();
    std::optional<ConvertedBook> converted;
    try {
      converted = convert_(books_[book], files_[set], stopIfAsked);
    } catch (...) {
      converted.emplace();
      converted->files = files_[set];
      converted->importFailure = std::current_exception();
    }
    lock.lock();
    converted_[set] = std::move(converted);
    changed_.notify_all();
  }
}

const ConvertedBook& BookBatch::next() {
  std::unique_lock lock(mutex_);
  if (handedOver_ > 0) converted_[(handedOver_ - 1) % files_.size()].reset();
  const std::size_t set = handedOver_ % files_.size();
  const std::size_t book = handedOver_++;
  if (threads_.empty()) {
    converted_[set] = convert_(books_[book], files_[set], [] {});
    return *converted_[set];
  }
  changed_.notify_all();
  changed_.wait(lock, [this, set] { return converted_[set].has_value(); });
  return *converted_[set];
}

}  // namespace vexo::tools
