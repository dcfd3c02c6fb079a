/*
 * Gives fileposDocuments the markup of a MOBI book and compares the documents it is cut into,
 * links and anchors included. Links must come out naming the document that holds their target, and
 * targets of note markers must become footnote blocks. Both tests go through documentsOf(), which
 * also checks the documents' names.
 */
#include "tools/readers/mobi/filepos_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo {
namespace {

std::vector<std::string> documentsOf(std::string_view markup) {
  std::vector<std::string> texts;
  for (const tools::MobiMarkup& document : tools::fileposDocuments(std::string(markup))) {
    // The number of texts gathered so far is this document's index, so the first must be
    // part00000.html and the second part00001.html. The fixed zeros suit fewer than eleven
    // documents.
    EXPECT_EQ(document.path, "part0000" + std::to_string(texts.size()) + ".html");
    texts.push_back(document.text);
  }
  return texts;
}

TEST(FileposMarkup, CutsAtPageBreaksAndMarksWhatNoteMarkersLinkTo) {
  // The page break stays at the end of the document it closes. A link counts as a note marker if
  // its text is a number, it follows other text in its paragraph and it points forward; its
  // target's anchor then turns into a footnote div, which is closed where the next note begins.
  const struct {
    const char* name;
    std::string markup;
    std::vector<std::string> documents;
  } cases[] = {
      {"a link leads into the document its anchor went to",
       R"(<p><a href="#0000000090">Two</a></p><mbp:pagebreak/><a id="0000000090"></a><p>Two</p>)",
       {R"(<p><a href="part00001.html#0000000090">Two</a></p><mbp:pagebreak/>)",
        R"(<a id="0000000090"></a><p>Two</p>)"}},
      {"a marker after text opens a note at its anchor, the reference taking the anchor before it",
       R"(<p>Text<sup><a id="0000000010"></a><a href="#0000000200">1</a></sup>.</p>)"
       R"(<a id="0000000200"></a><p>Note <a href="#0000000010">back</a></p>)",
       {R"(<p>Text<sup><a id="0000000010" href="part00000.html#0000000200">1</a></sup>.</p>)"
        R"(<div epub:type="footnote" id="0000000200"><p>Note <a href="part00000.html#0000000010">)"
        R"(back</a></p>)"}},
      {"a note ends where the next begins; a list's item holds its note",
       R"(<p>A<a href="#0000000100">[1]</a> B<a href="#0000000200">[2]</a></p><ol>)"
       R"(<a id="0000000100"></a><li>One</li><a id="0000000200"></a><li>Two</li></ol>)",
       {R"(<p>A<a href="part00000.html#0000000100">[1]</a> B<a href="part00000.html#0000000200">)"
        R"([2]</a></p><ol><li><div epub:type="footnote" id="0000000100">One</li></div><li>)"
        R"(<div epub:type="footnote" id="0000000200">Two</li></ol>)"}},
      {"a number opening a paragraph, as in a table of contents, leads to no note",
       R"(<p><a href="#0000000100">1</a></p><a id="0000000100"></a><p>Chapter</p>)",
       {R"(<p><a href="part00000.html#0000000100">1</a></p><a id="0000000100"></a><p>Chapter</p>)"}},
      {"a word is no marker, nor is a link back",
       R"(<a id="0000000001"></a><p>See <a href="#0000000100">there</a> and)"
       R"( <a href="#0000000001">1</a></p><a id="0000000100"></a><p>There</p>)",
       {R"(<a id="0000000001"></a><p>See <a href="part00000.html#0000000100">there</a> and)"
        R"( <a href="part00000.html#0000000001">1</a></p><a id="0000000100"></a><p>There</p>)"}},
      {"a link to no anchor stays as it is",
       R"(<p>A<a href="#0000000100">1</a></p>)",
       {R"(<p>A<a href="#0000000100">1</a></p>)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(documentsOf(c.markup), c.documents) << c.name;
}

TEST(FileposMarkup, AnchorsThePositionsTheBooksLinksGive) {
  // A filepos is a byte offset into the markup. In the first case the second paragraph begins at
  // byte 35, exactly where the link points. In the second, byte 40 falls inside the tag that
  // begins at 38, so the anchor goes before that tag but keeps 40 as its id.
  const struct {
    const char* name;
    std::string markup;
    std::vector<std::string> documents;
  } cases[] = {
      {"a marker's position, where a paragraph begins",
       R"(<p>A<a filepos=0000000035>1</a></p><p>Note</p>)",
       {R"(<p>A<a href="part00000.html#0000000035">1</a></p>)"
        R"(<div epub:type="footnote" id="0000000035"><p>Note</p>)"}},
      {"a quoted position within a tag, anchored before it",
       R"(<p><a filepos="0000000040">See</a></p><p class="x">There</p>)",
       {R"(<p><a href="part00000.html#0000000040">See</a></p><a id="0000000040"></a>)"
        R"(<p class="x">There</p>)"}},
      {"a position past the end, and one with no digits, lead nowhere",
       R"(<p><a filepos=0000009999>Far</a><a filepos=>None</a></p>)",
       {R"(<p><a href="#0000009999">Far</a><a filepos=>None</a></p>)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(documentsOf(c.markup), c.documents) << c.name;
}

}  // namespace
}  // namespace vexo
