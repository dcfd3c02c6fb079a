/*
 * Checks three functions for note references: one takes the bare marker out of a reference, one
 * tells whether a note's text already starts with its marker, and one knows a sign that leads back
 * to the text. Each table row goes straight to its function, and a failure prints that row's text.
 */
#include "tools/device_text/note_marker.h"

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace vexo {
namespace {

std::string utf8(std::u32string_view text) { return common::utf8Of(text); }

// The certain flag widens what counts: a lone "а" gives nothing without it and "а" with it.
// Lengths stay limited: "1234" passes and "12345" does not, "пример" passes and "длинное" does
// not.
TEST(NoteMarker, NumbersAndSignsInAnyBracketsAreMarkers) {
  const struct {
    std::u32string text;
    bool certain;
    std::optional<std::u32string> core;
  } cases[] = {
      {U"1", false, U"1"},
      {U" [12] ", false, U"12"},
      {U"(3)", false, U"3"},
      {U"{{4}}", false, U"4"},
      {U"¹²", false, U"12"},
      {U"⁴⁵", false, U"45"},
      {U"*", false, U"*"},
      {U"**", false, U"**"},
      {U"†", false, U"†"},
      {U"1234", false, U"1234"},
      {U"12345", false, std::nullopt},
      {U"а", false, std::nullopt},
      {U"а", true, U"а"},
      {U"прим", true, U"прим"},
      {U"[iv]", true, U"iv"},
      {U"глава 2", true, std::nullopt},
      {U"пример", true, U"пример"},
      {U"длинное", true, std::nullopt},
      {U"↩︎", true, std::nullopt},
      {U"[1", false, std::nullopt},
      {U"", true, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::u32string> core = tools::noteMarkerCore(c.text, c.certain);
    EXPECT_EQ(core.has_value(), c.core.has_value()) << utf8(c.text);
    // Both must hold a value before either is dereferenced; a difference in presence is already
    // reported above.
    if (core && c.core) {
      EXPECT_EQ(utf8(*core), utf8(*c.core)) << utf8(c.text);
    }
  }
  EXPECT_EQ(utf8(tools::bracketedMarker(U"12")), "[12]");
}

// The marker must end where the match does, so "12 Текст" and "1а Текст" do not begin with "1".
TEST(NoteMarker, ANoteThatBeginsWithItsMarkerIsNotMarkedAgain) {
  const struct {
    std::u32string text;
    bool begins;
  } cases[] = {
      {U"1. Текст", true},  {U" 1) Текст", true}, {U"[1] Текст", true}, {U"1", true},
      {U"12 Текст", false}, {U"1а Текст", false}, {U"Текст 1", false},  {U"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tools::beginsWithMarker(c.text, U"1"), c.begins) << utf8(c.text);
}

TEST(NoteMarker, ArrowsLeadBack) {
  EXPECT_TRUE(tools::isWayBackSign(U"↩︎"));
  EXPECT_TRUE(tools::isWayBackSign(U" ^ "));
  EXPECT_FALSE(tools::isWayBackSign(U"назад"));
  EXPECT_FALSE(tools::isWayBackSign(U"1"));
}

}  // namespace
}  // namespace vexo
