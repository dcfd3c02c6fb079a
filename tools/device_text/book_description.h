// What a book says of itself: an FB2 book's <title-info>, an EPUB book's package metadata. The
// id and the four information lines are made from it (tools/device_text/book_metadata.h).
#pragma once

#include <string>
#include <vector>

namespace vexo::tools {

struct AuthorName {
  std::string firstName, middleName, lastName, nickname;  // UTF-8, spaces tidied
};

struct BookDescription {
  std::string title;  // UTF-8
  std::vector<AuthorName> authors;
  std::string series;
  std::string seriesNumber;  // the book's number in the series
  std::string date;
};

}  // namespace vexo::tools
