// A run's books converted on several threads at once, a few books ahead of the one whose turn it
// is, and handed over in the run's order: what each says, and whatever fails, comes in that order
// as one thread gives it. Each book in flight has scratch files of its own, so a run holds at
// most as many books' texts as it has sets of files.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tools/book_conversion.h"

namespace vexo::tools {

// The threads a run may use when none are asked for: one for each processor it may run on.
unsigned defaultConversionThreads();

class BookBatch {
 public:
  // Converts `book` into `files`; `stopIfAsked` is to be called now and then, and throws when the
  // batch ends early.
  using Conversion =
      std::function<ConvertedBook(const std::filesystem::path& book, ConversionFiles files,
                                  const std::function<void()>& stopIfAsked)>;

  // Starts `threads` threads converting `books` into the sets of `files`, more sets than threads
  // so that the threads need not wait for each book's turn to end; with one thread, next()
  // converts each book itself.
  BookBatch(std::vector<std::filesystem::path> books, unsigned threads,
            std::vector<ConversionFiles> files, Conversion convert);
  // Stops the conversions under way and waits for the threads.
  ~BookBatch();
  BookBatch(const BookBatch&) = delete;
  BookBatch& operator=(const BookBatch&) = delete;

  // The next book of the run, once converted; it and its files stay until the following call.
  const ConvertedBook& next();

 private:
  void work();

  const std::vector<std::filesystem::path> books_;
  const std::vector<ConversionFiles> files_;
  const Conversion convert_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<ConvertedBook>> converted_;  // by set of files: book k in set k % sets
  std::size_t claimed_ = 0;                              // books a thread has taken
  std::size_t handedOver_ = 0;                           // books next() returned
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vexo::tools
