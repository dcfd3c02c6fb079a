/*
 * Writes and recognises the marks that tie the parts of a split book together, and groups stored
 * books by them. partMarkOf reads back what partId and partInfoLine put into an id and the fourth
 * information line, so the wording on both sides must stay the same. shelvedBooks joins full runs
 * of such parts, and chosenShelvedBook looks a choice up in that grouping.
 */
#include "tools/library/book_parts.h"

#include <charconv>

#include "common/cp1251.h"
#include "tools/device_text/book_metadata.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kIdBytes = 9;

std::string cp1251(std::string_view utf8) { return common::encodeCp1251(utf8).value_or(""); }

std::string partWords(std::int32_t number, std::int32_t count) {
  return cp1251("часть ") + std::to_string(number) + cp1251(" из ") + std::to_string(count);
}

std::optional<std::int32_t> numberOf(std::string_view digits) {
  // A leading zero is refused, so "voyna.02" marks no part.
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool endsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::size_t longestBaseFor(std::int32_t count) {
  // The full stop and the count's digits come off the 9 bytes: a count of 12 leaves 9 - 1 - 2 = 6
  // for the base.
  return kIdBytes - 1 - std::to_string(count).size();
}

std::string partId(std::string_view base, std::int32_t number) {
  return std::string(base) + "." + std::to_string(number);
}

std::string partInfoLine(std::string_view line, std::int32_t number, std::int32_t count) {
  const std::string part = partWords(number, count);
  if (line.empty()) return part;
  const std::string both = std::string(line) + ", " + part;
  // When both do not fit, the book's own text gives way, since partMarkOf finds no part without
  // the mark.
  return fitsInfoLine(both) ? both : part;
}

std::string continuationOf(std::int32_t number, std::int32_t count) {
  return "\r" + cp1251("Продолжение: ") + partWords(number + 1, count);
}

// The last continuation names part 9999 of 9999, where both numbers have the most digits.
std::size_t longestContinuation() { return continuationOf(kMostParts - 1, kMostParts).size(); }

std::optional<PartMark> partMarkOf(std::string_view id, const std::array<std::string, 4>& lines) {
  // The last full stop divides the id, so a base may hold one itself: "a.b.2" is part 2 of "a.b".
  const std::size_t dot = id.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::optional<std::int32_t> number = numberOf(id.substr(dot + 1));
  if (!number) return std::nullopt;
  const std::string& line = lines[3];
  const std::string words = cp1251("часть ") + std::to_string(*number) + cp1251(" из ");
  // The last match counts, and it must start the line or follow ", ", so like words inside the
  // book's own text are passed over.
  const std::size_t at = line.rfind(words);
  if (at == std::string::npos || (at != 0 && !endsWith(line.substr(0, at), ", ")))
    return std::nullopt;
  // numberOf has to use up the rest of the line, so nothing may follow the count.
  const std::optional<std::int32_t> count =
      numberOf(std::string_view(line).substr(at + words.size()));
  if (!count || *number > *count || *count > kMostParts) return std::nullopt;
  return PartMark{std::string(id.substr(0, dot)), *number, *count};
}

std::vector<ShelvedBook> shelvedBooks(const std::vector<LibraryBook>& books) {
  std::vector<ShelvedBook> shelved;
  for (std::size_t k = 0; k < books.size();) {
    const std::optional<PartMark> mark = partMarkOf(books[k].id, books[k].lines);
    if (!mark) {
      shelved.push_back({k, 1, std::nullopt});
      ++k;
      continue;
    }
    // Parts 1 to M, one after another, all of the same base and count.
    std::size_t run = 0;
    if (mark->number == 1) {
      while (k + run < books.size() && run < static_cast<std::size_t>(mark->count)) {
        const std::optional<PartMark> next = partMarkOf(books[k + run].id, books[k + run].lines);
        if (!next || next->base != mark->base || next->count != mark->count ||
            next->number != static_cast<std::int32_t>(run + 1))
          break;
        ++run;
      }
    }
    // With parts 1 and 2 of 3 present the run is 2, not 3: part 1 is shelved as a stray, k moves
    // on by one, and part 2 then becomes a stray of its own.
    if (run == static_cast<std::size_t>(mark->count)) {
      // Number 0 shows that the mark stands for the whole book and not for one part.
      shelved.push_back({k, run, PartMark{mark->base, 0, mark->count}});
      k += run;
    } else {
      shelved.push_back({k, 1, std::nullopt, true});
      ++k;
    }
  }
  return shelved;
}

const ShelvedBook& shelvedBookOf(const std::vector<ShelvedBook>& shelved, std::size_t index) {
  for (const ShelvedBook& book : shelved) {
    if (index >= book.first && index < book.first + book.count) return book;
  }
  // Reached only for an index outside the grouped books; the list must not be empty.
  return shelved.back();
}

std::optional<ShelvedBook> chosenShelvedBook(const LibraryBooks& library,
                                             const BookChoice& choice) {
  const std::vector<LibraryBook>& books = library.books();
  const std::vector<ShelvedBook> shelved = shelvedBooks(books);
  // Books are numbered from 1 and indexed from 0. A match among the stored books comes before a
  // split book's base id.
  if (const std::optional<LibraryBook> book = library.chosen(choice))
    return shelvedBookOf(shelved, static_cast<std::size_t>(book->number - 1));
  for (const ShelvedBook& book : shelved) {
    if (book.split && book.split->base == choice.id) return book;
  }
  return std::nullopt;
}

}  // namespace vexo::tools
