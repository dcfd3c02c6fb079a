// A book's id and four information lines, made from what is known of it (an FB2 book's title,
// authors and series, or a text file's name) when the user gives none. Lines are device text
// that fits the library screen: at most 19 bytes, and at most kInfoMaxWidth (90) pixels wide,
// since wider text is cut off there (screens/library_screen.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/device_text/book_description.h"

namespace vexo::tools {

// Pixels of device text in the reader's font.
std::int32_t deviceTextWidth(std::string_view deviceText);
bool fitsInfoLine(std::string_view deviceText);

// An information line given in UTF-8, spelled for the device; `name` ("line1") is for messages.
// Throws std::invalid_argument when it is not UTF-8, holds characters the reader cannot show, or
// does not fit its field.
std::string infoLineOf(std::string_view name, std::string_view utf8);
// Why the library screen cuts the line off, when it does.
std::optional<std::string> infoLineCutOff(std::string_view name, std::string_view deviceText);

// The longest start of the text that fits a line, cut at a word where there is one and ended
// with "..." when anything was cut.
std::string fittedLine(std::string_view deviceText);
// A title over two lines: the first broken at a word, the rest fitted to the second.
std::pair<std::string, std::string> splitOverTwoLines(std::string_view deviceText);

// Every author, joined by commas, and as a name given whole joins its people ("Ильф и Петров"):
// "Лев Толстой", else shorter forms ("Л. Толстой", "Толстой", commas for a name's own joiners)
// until all fit; only then are the last authors left out for " и др.". Device text.
std::string authorLine(const std::vector<AuthorName>& authors);

// What the information lines show of a book, in device text, made from its description.
struct BookCaption {
  std::string title;   // whole: lines 1 and 2 show it, and the id is made from it
  std::string author;  // the author line
  std::string note;    // the series and the book's number in it ("Name #3"), or else the date
};
BookCaption captionOf(const BookDescription& description);

// The four lines: the title over lines 1 and 2, the author on line 3, the note on line 4.
std::array<std::string, 4> informationLines(const BookCaption& caption);

// The day of a time given in seconds since 1970, as an ISO date ("2027-01-02"), for
// BookDescription::modified; empty for a time before 1970 or after 9999.
std::string isoDayOf(std::int64_t secondsSince1970);

// A short ASCII id from a title in device text: letters and digits, Cyrillic transliterated,
// at most 9 bytes; "book" when nothing is left.
std::string idSlugOf(std::string_view deviceText);
// The slug itself when it is free, else the slug with a number in its last places.
std::string uniqueId(const std::string& slug, const std::function<bool(const std::string&)>& taken);

// What a file name tells of a book: "Author - Title.txt" or "Title.txt", with underscores as
// spaces, without the `endings` of book files it ends with (lowercase, each taken off in turn, in
// their order). UTF-8; a name in code page 1251, from an old system, is made UTF-8.
struct NamedBook {
  std::string title;
  std::string author;
};
NamedBook bookNamedBy(const std::string& fileName, std::span<const std::string_view> endings);
// The same as a description: the author, when there is one, as a name that comes whole.
BookDescription descriptionOf(const NamedBook& named);

}  // namespace vexo::tools
