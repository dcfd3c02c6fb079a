// The library scan: numbers the books from 1 across the containers kFirstContainerFileId to
// kLastContainerFileId, in ascending file id and record order, and commits a found book to
// currentBook. A lookup by number or id starts again from the first container and sees files
// that changed since the last one. A move of the selection by one book starts from the selected
// book's record instead, once its header reads there as committed: a scan from the first
// container reads every header before it, which cost the device a second per move in a full
// library. Every file it opens is closed before it returns.
#pragma once

#include <cstdint>

#include "host/host_word.h"
#include "storage/book_container.h"

namespace vexo {

// The selected book: its header, its container and where its LZHUF stream begins in it.
struct CurrentBook : BookHeader {
  std::int32_t fileId;
  std::uint32_t dataOffset;
};

struct ScanState {
  std::int32_t count;      // books counted so far in the current lookup
  std::int32_t target;     // the number sought
  std::uint32_t position;  // where the record read last begins in the container being scanned
  std::int32_t fileId;     // the container being scanned
  BookHeader header;       // of the record read last
  std::uint32_t dataOffset;
};

// All zero at load; changed only when a lookup commits a book and when validateCurrentBook
// finds none at all.
extern CurrentBook currentBook;
// The number of the selected book, from 1; -1 when there is none. 1 at load.
extern std::int32_t currentBookIndex;
extern ScanState scanState;

// True when book k exists; commits it to currentBook when commit is true. Never true for k of 0
// or less. A failed lookup leaves currentBook as it was.
bool findBookByIndex(std::int32_t k, bool commit);
// The number of the lowest-numbered book whose 10-byte id equals `id`, committed to
// currentBook; 0 when there is none.
std::int32_t findBookById(const std::uint8_t* id);
// Commits the selected book again if it still exists, else book 1; with no book at all,
// currentBookIndex becomes -1 and currentBook.id ten zero bytes.
void validateCurrentBook();
// Selects book k, then validates the selection: book k when it exists, else as above.
void selectBook(std::int32_t k);
// Selects the book `offset` numbers from the selected one when it exists; otherwise validates
// the selection, so it stays on the last book and falls back only when its own book is gone.
void moveSelection(std::int32_t offset);
bool isBookContainer(std::int32_t fileId);
// True when the first n bytes agree; true for n of 0 or less.
bool bytesEqual(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n);

// Inner steps of the scan, over scanState.
// Continues the current lookup's count through one container; true when the target was met.
bool scanContainer(std::int32_t fileId);
void commitCurrentBook();

}  // namespace vexo
