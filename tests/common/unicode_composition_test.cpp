#include "common/unicode_composition.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(UnicodeComposition, LettersWrittenWithMarksBecomeOneLetter) {
  const struct {
    std::u32string text;
    std::u32string composed;
  } cases[] = {
      {U"Мои\u0306", U"Мой"},
      {U"Чаи\u0306ка", U"Чайка"},
      {U"Е\u0308лка", U"Ёлка"},
      {U"cafe\u0301", U"café"},
      {U"a\u0323\u0302", U"ậ"},  // marks in either order
      {U"a\u0302\u0323", U"ậ"},
      {U"\u0306и", U"\u0306и"},            // a mark with no base stays as it is
      {U"я\u0301", U"я\u0301"},            // a stress mark with no composed form stays
      {U"\u212B", U"Å"},                   // a singleton becomes its canonical form
      {U"\u1100\u1161\u11A8", U"\uAC01"},  // Hangul jamo join into a syllable
      {U"plain text", U"plain text"},
      {U"", U""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::composed(c.text), c.composed) << "case " << (&c - cases);
  }
}

TEST(UnicodeComposition, ABaseWaitsForMarksFromTheNextPiece) {
  common::CharacterComposer composer;
  std::u32string out;
  const auto append = [&out](char32_t c) { out += c; };
  for (const char32_t c : std::u32string_view(U"Мои")) composer.feed(c, append);
  EXPECT_EQ(out, U"Мо");
  composer.feed(U'\u0306', append);
  EXPECT_EQ(out, U"Мо");
  composer.feed(U' ', append);
  EXPECT_EQ(out, U"Мой");
  composer.flush(append);
  EXPECT_EQ(out, U"Мой ");
}

TEST(UnicodeComposition, AFloodOfMarksStaysBounded) {
  const std::u32string marks(10000, U'\u0301');
  const std::u32string out = common::composed(U"e" + marks);
  ASSERT_EQ(out.size(), marks.size());
  EXPECT_EQ(out.front(), U'é');
  EXPECT_EQ(out.substr(1), marks.substr(1));
}

}  // namespace
}  // namespace vexo
