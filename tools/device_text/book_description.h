// What a book says of itself: an FB2 book's <title-info>, an EPUB book's package metadata, an
// HTML document's title and author. The id and the four information lines are made from it
// (tools/device_text/book_metadata.h).
#pragma once

#include <string>
#include <vector>

namespace vexo::tools {

struct AuthorName {
  // UTF-8. A name that comes whole, not in its parts (HTML's author), is the nickname: it is
  // shown as it is written, and may name several people as the source joins them ("Ильф и
  // Петров"); an e-mail address in it is left out.
  std::string firstName, middleName, lastName, nickname;
};

struct BookDescription {
  std::string title;  // UTF-8
  std::vector<AuthorName> authors;
  std::string series;
  std::string seriesNumber;  // the book's number in the series
  std::string date;  // as the book writes it: "2019", "2019-05-12T00:00:00Z", "весна 1931"
  // When the file itself was made, as an ISO date ("2027-01-02..."), or empty. Converters write
  // their own day as the date when the source has none, so a date on or after it is no year of
  // the book's. Initialized, so that a description may be given without it.
  std::string modified{};
};

}  // namespace vexo::tools
