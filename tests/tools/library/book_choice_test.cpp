/*
 * Checks how text given for a book number, an id or an info line is turned into a value or
 * refused, and how the refusals read. A bad number gives an empty result, while the id and info
 * line conversions throw std::invalid_argument, whose message is searched for a fragment instead
 * of compared whole.
 */
#include "tools/library/book_choice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tools/device_text/book_metadata.h"

namespace vexo {
namespace {

TEST(BookChoice, NumbersAreWholeAndFromOne) {
  EXPECT_EQ(tools::positiveNumberOf("1"), 1);
  EXPECT_EQ(tools::positiveNumberOf("2147483647"), 2147483647);
  // The whole text must be the number, so "2x" and " 3" fail; 2147483648 is one more than a 32-bit
  // int holds.
  for (const char* text : {"", "0", "-1", "1.5", "2x", " 3", "2147483648"}) {
    EXPECT_FALSE(tools::positiveNumberOf(text)) << text;
  }
}

TEST(BookChoice, IdsAreStoredInTheCodePageAndFitTheirField) {
  EXPECT_EQ(tools::storedIdOf("voyna"), "voyna");
  // Six bytes of UTF-8 become three here, and the limit of nine applies to the converted bytes.
  EXPECT_EQ(tools::storedIdOf("мир"), "\xEC\xE8\xF0");
  EXPECT_EQ(tools::storedIdOf("ninebytes"), "ninebytes");
  struct Bad {
    const char* id;
    const char* says;
  };
  // The emoji is sound UTF-8 but outside the code page; a lone \xD0 is a lead byte without its
  // continuation.
  for (const Bad& bad : {Bad{"tenbytes10", "10 bytes long in code page 1251; at most 9"},
                         Bad{"война и мир", "11 bytes long"},
                         Bad{"\xF0\x9F\x98\x80", "valid UTF-8 of characters in code page 1251"},
                         Bad{"\xD0", "valid UTF-8"}}) {
    try {
      tools::storedIdOf(bad.id);
      ADD_FAILURE() << bad.id << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(bad.says), std::string::npos) << error.what();
    }
  }
}

TEST(BookChoice, AMissingBookIsNamedAsTheUserNamedIt) {
  EXPECT_EQ(tools::missingBookMessage({7, "", "007"}, "books"), "there is no book 007 in books");
  EXPECT_EQ(tools::missingBookMessage({std::nullopt, "\xEC\xE8\xF0", "мир"}, "books"),
            "no book has the id 'мир' in books");
}

TEST(InfoLines, AreSpelledForTheDeviceOrRefusedWithTheReason) {
  // Ё becomes Е (\xC5), the long dash a hyphen and the angle quotes straight ones.
  EXPECT_EQ(tools::infoLineOf("line1", "Ёлка — «Ель»"), "\xC5\xEB\xEA\xE0 - \"\xC5\xEB\xFC\"");
  struct Bad {
    const char* line;
    const char* says;
  };
  for (const Bad& bad : {Bad{"\xC0", "line2 is not valid UTF-8"},
                         Bad{"\xE2\x98\x83", "line2 holds characters the reader cannot show"},
                         Bad{"twenty bytes of text", "line2 is 20 bytes long"}}) {
    try {
      tools::infoLineOf("line2", bad.line);
      ADD_FAILURE() << bad.line << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(bad.says), std::string::npos) << error.what();
    }
  }
  EXPECT_FALSE(tools::infoLineCutOff("line3", "short"));
  // Width counts in pixels here, and a line too wide gives a message, not an exception.
  const std::optional<std::string> cut = tools::infoLineCutOff("line3", "WWWWWWWWWWWWWWWWWW");
  ASSERT_TRUE(cut);
  EXPECT_NE(cut->find("line3 is 144 pixels wide; the library screen shows 90"), std::string::npos)
      << *cut;
}

}  // namespace
}  // namespace vexo
