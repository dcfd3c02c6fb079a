/*
 * Checks how a link found in one of a book's files resolves to a path within the book and a
 * fragment, or to nothing if it leads outside.
 */
#include "tools/readers/markup/book_reference.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(BookReference, RelativeReferencesResolveToTheBooksFiles) {
  // For "../Text/notes.xhtml#n%202" the base loses its file name, ".." climbs from OEBPS/Text to
  // OEBPS, and "%20" followed by 2 decodes to "n 2". A query is dropped and a lone "%" kept. An
  // absent path marks links with a scheme, a leading slash or a climb above the book's root.
  const struct {
    std::string base, href;
    std::optional<std::string> path;
    std::string fragment;
  } cases[] = {
      {"OEBPS/Text/ch1.xhtml", "ch2.xhtml", "OEBPS/Text/ch2.xhtml", ""},
      {"OEBPS/Text/ch1.xhtml", "#fn1", "OEBPS/Text/ch1.xhtml", "fn1"},
      {"OEBPS/Text/ch1.xhtml", "", "OEBPS/Text/ch1.xhtml", ""},
      {"OEBPS/Text/ch1.xhtml", "../Text/notes.xhtml#n%202", "OEBPS/Text/notes.xhtml", "n 2"},
      {"OEBPS/Text/ch1.xhtml", "./ch%C3%A9.xhtml?x=1", "OEBPS/Text/ch\xC3\xA9.xhtml", ""},
      {"OEBPS/content.opf", "Text//a.xhtml", "OEBPS/Text/a.xhtml", ""},
      {"content.opf", "index_split_000.html", "index_split_000.html", ""},
      {"", "OEBPS/content.opf", "OEBPS/content.opf", ""},
      {"a.html", "50%", "50%", ""},
      {"OEBPS/a.xhtml", "../../b.xhtml", std::nullopt, ""},
      {"OEBPS/a.xhtml", "http://example.org/b.xhtml#x", std::nullopt, ""},
      {"OEBPS/a.xhtml", "mailto:someone@example.org", std::nullopt, ""},
      {"OEBPS/a.xhtml", "/OEBPS/b.xhtml", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const std::optional<tools::BookReference> reference =
        tools::resolveBookReference(c.base, c.href);
    // This has to stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(reference.has_value(), c.path.has_value()) << c.base << " + " << c.href;
    if (!reference) continue;
    EXPECT_EQ(reference->path, *c.path) << c.base << " + " << c.href;
    EXPECT_EQ(reference->fragment, c.fragment) << c.base << " + " << c.href;
  }
}

}  // namespace
}  // namespace vexo
