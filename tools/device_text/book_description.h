// What a book says of itself: an FB2 book's <title-info>, an EPUB book's package metadata, an
// HTML document's title and author. The id and the four information lines are made from it
// (tools/device_text/book_metadata.h).
#pragma once

#include <string>
#include <vector>

namespace vexo::tools {

struct AuthorName {
  // UTF-8. A name that comes whole, not in its parts (HTML's author), is the nickname: it is
  // shown as it is written.
  std::string firstName, middleName, lastName, nickname;
};

struct BookDescription {
  std::string title;  // UTF-8
  std::vector<AuthorName> authors;
  std::string series;
  std::string seriesNumber;  // the book's number in the series
  std::string date;
};

}  // namespace vexo::tools
