// A long book stored as consecutive books, its parts, so that the reader decodes no more than a
// part from its start for page up or the end. The marking lives in the container alone: a part's
// id is the book's base id, a full stop and the part's number ("voyna.2"), and its fourth
// information line ends with "часть 2 из 5" (the number agreeing with the id's). Every part but
// the last ends its text with a line naming the next, a CR and "Продолжение: часть 3 из 5", which
// joining the parts drops again, so that the joined text is byte for byte the whole book's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/library/library_books.h"

namespace vexo::tools {

// Parts a book may have: the number and the base share the id's 9 bytes.
inline constexpr std::int32_t kMostParts = 9999;

struct PartMark {
  std::string base;  // the book's id, code page 1251
  std::int32_t number;
  std::int32_t count;
};

// The longest base id that leaves room for ".N" with N up to `count`.
std::size_t longestBaseFor(std::int32_t count);
std::string partId(std::string_view base, std::int32_t number);
// The fourth information line of a part: the book's own, with ", часть 2 из 5" after it when
// both fit the library screen, else "часть 2 из 5" alone. Device text.
std::string partInfoLine(std::string_view line, std::int32_t number, std::int32_t count);
// The line that ends part `number` of `count` (not the last): CR, "Продолжение: часть N+1 из M".
std::string continuationOf(std::int32_t number, std::int32_t count);
// The longest continuation line any part may carry, kept free at the end of each part.
std::size_t longestContinuation();

// The part an id and information lines mark, if they mark one.
std::optional<PartMark> partMarkOf(std::string_view id, const std::array<std::string, 4>& lines);

// A book as people see it: one stored book, or all the parts of a split one, in order.
struct ShelvedBook {
  std::size_t first;              // index into the library's books
  std::size_t count;              // 1 for a book stored whole
  std::optional<PartMark> split;  // base and count of a split book; absent for a whole book
  // A part whose other parts are missing or out of order: stored, but not joinable.
  bool strayPart = false;
};

// The library's books grouped: parts 1 to M of the same base standing one after another form one
// book; every other book stands alone.
std::vector<ShelvedBook> shelvedBooks(const std::vector<LibraryBook>& books);
// The shelved book that holds books[index].
const ShelvedBook& shelvedBookOf(const std::vector<ShelvedBook>& shelved, std::size_t index);
// The shelved book a choice names: by the number of any of its parts or of itself, by the id of
// any part, or by a split book's base id.
std::optional<ShelvedBook> chosenShelvedBook(const LibraryBooks& library, const BookChoice& choice);

}  // namespace vexo::tools
