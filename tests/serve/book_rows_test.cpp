// list's output taken apart into the page's rows.
#include "serve/book_rows.h"

#include <gtest/gtest.h>

namespace vexo::serve {
namespace {

// Text columns start where their heading starts, while numbers end where theirs ends: 1234567890
// begins six places to the left of "Text". Places count letters and not bytes, as the five letters
// of "война" take ten bytes in UTF-8.
TEST(BookRowsTest, ColumnsAreFoundByTheHeadingWhateverTheirWidths) {
  // Sizes wider than their headings, an id of Cyrillic letters and one with a space, a book in
  // parts over its indented parts, an empty line field.
  const std::string output =
      "No.  Container  Id         Compressed        Text  Pages  Lines\n"
      "  1  1209.vbd   война             997  1234567890     18  Война | и мир | Толстой |\n"
      "                voyna           20000       40000    300  one book in 2 parts:\n"
      "  2  1209.vbd     voyna.1       10000       20000    150  A | B | C | часть 1 из 2\n"
      " 10  120a.vbd     voyna.2       10000       20000    150  A | B | C | часть 2 из 2\n"
      " 11  120a.vbd   a b                 5           ?      ?  x |  |  |  (damaged stream: "
      "see vexobook verify)\n"
      "3 books, 1 of them stored as parts (4 entries in the reader's library)\n";
  const BookListing listing = bookListingOf(output);
  struct Expected {
    std::string number, container, id, compressed, text, pages, lines;
    bool part;
  };
  // The row of a whole book in parts has no number or container. Its parts are told by an id set
  // two places further in, which sets the part flag and is not kept in the id. A question mark
  // stays as text, and so do the empty fields between the bars.
  const std::vector<Expected> expected = {
      {"1", "1209.vbd", "война", "997", "1234567890", "18", "Война | и мир | Толстой |", false},
      {"", "", "voyna", "20000", "40000", "300", "one book in 2 parts:", false},
      {"2", "1209.vbd", "voyna.1", "10000", "20000", "150", "A | B | C | часть 1 из 2", true},
      {"10", "120a.vbd", "voyna.2", "10000", "20000", "150", "A | B | C | часть 2 из 2", true},
      {"11", "120a.vbd", "a b", "5", "?", "?", "x |  |  |  (damaged stream: see vexobook verify)",
       false},
  };
  // Stops here on a wrong count, since the loop indexes the rows by the expected ones.
  ASSERT_EQ(listing.rows.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const BookRow& row = listing.rows[k];
    const Expected& want = expected[k];
    EXPECT_EQ(row.number, want.number) << k;
    EXPECT_EQ(row.container, want.container) << k;
    EXPECT_EQ(row.id, want.id) << k;
    EXPECT_EQ(row.compressed, want.compressed) << k;
    EXPECT_EQ(row.text, want.text) << k;
    EXPECT_EQ(row.pages, want.pages) << k;
    EXPECT_EQ(row.lines, want.lines) << k;
    EXPECT_EQ(row.part, want.part) << k;
  }
  EXPECT_EQ(listing.summary,
            "3 books, 1 of them stored as parts (4 entries in the reader's library)");
}

TEST(BookRowsTest, AnEmptyLibraryOrOutputOfAnotherShapeGivesNoRows) {
  // In turn: no output, a summary without a heading, a heading with only three of the seven
  // columns, and a full heading with no book under it. The summary line must not be taken for a
  // row.
  for (const std::string output : {"", "0 books\n", "No.  Container  Id\n0 books\n",
                                   "No.  Container  Id  Compressed  Text  Pages  Lines\n0 books\n"})
    EXPECT_TRUE(bookListingOf(output).rows.empty()) << output;
}

}  // namespace
}  // namespace vexo::serve
