#include "tools/readers/fb2/xml_attribute_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {
namespace {

// "a1="x" a2="x" ..." for `count` attributes.
std::string attributes(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += " a" + std::to_string(i) + "=\"x\"";
  return text;
}

// The document in UTF-16 or UTF-32 with a byte order mark, of ASCII text.
std::vector<std::uint8_t> widened(const std::string& ascii, std::size_t width, bool bigEndian) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&](std::uint32_t unit) {
    for (std::size_t b = 0; b < width; ++b) {
      const std::size_t shift = 8 * (bigEndian ? width - 1 - b : b);
      bytes.push_back(static_cast<std::uint8_t>(unit >> shift));
    }
  };
  put(0xFEFF);
  for (const char c : ascii) put(static_cast<std::uint8_t>(c));
  return bytes;
}

// How many bytes pass when the document comes in pieces of `piece` bytes.
std::size_t passedInPieces(const std::vector<std::uint8_t>& bytes, std::size_t limit,
                           std::size_t piece) {
  tools::XmlAttributeCounter counter(limit);
  std::size_t passed = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t size = std::min(piece, bytes.size() - at);
    const std::size_t got = counter.pass(std::span(bytes).subspan(at, size));
    passed += got;
    if (got < size) break;
  }
  EXPECT_EQ(counter.exceeded(), passed < bytes.size());
  return passed;
}

TEST(XmlAttributeCounter, StopsTheInputAtTheAttributePastTheLimit) {
  const std::string within =
      "<?xml version=\"1.0\"?><book" + attributes(4) + "><p a=\"1\"/></book>";
  const std::string past = "<?xml version=\"1.0\"?><book" + attributes(5) + "><p/></book>";
  // What holds no attributes: comments, CDATA, instructions, the DOCTYPE and its subset, text,
  // quoted values and end tags.
  const std::string markup =
      "<?xml version=\"1.0\"?><!DOCTYPE book [<!-- a=1 b=2 c=3 d=4 e=5 ' -->"
      "<!ENTITY e \"x=1 y=2 z=3 w=4 v=5 >\"><?pi a=1 b=2 c=3 d=4 e=5?>]>"
      "<book a=\"x=1 y=2 z=3 w=4\" b='q=\"1\" r=2'><!-- <p a=1 b=2 c=3 d=4 e=5> -->"
      "<![CDATA[<p a=1 b=2 c=3 d=4 e=5>]]>a=1 b=2 c=3 d=4 e=5</book a=1>";
  const struct {
    const char* name;
    std::string document;
    std::size_t passed;  // all of it when within the limit
  } cases[] = {
      {"four attributes", within, within.size()},
      {"five attributes", past, past.find("=\"x\"><p/>")},
      {"markup without attributes", markup, markup.size()},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes(c.document.begin(), c.document.end());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()}) {
      EXPECT_EQ(passedInPieces(bytes, 4, piece), c.passed) << c.name << " in pieces of " << piece;
    }
    for (const std::size_t width : {std::size_t{2}, std::size_t{4}}) {
      for (const bool bigEndian : {false, true}) {
        const std::vector<std::uint8_t> wide = widened(c.document, width, bigEndian);
        const std::size_t expected =
            c.passed == c.document.size() ? wide.size() : width * (1 + c.passed);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, wide.size()}) {
          // The first bytes of the unit past the limit may have gone with an earlier piece.
          const std::size_t passed = passedInPieces(wide, 4, piece);
          EXPECT_GE(passed, expected)
              << c.name << ", " << width << (bigEndian ? " BE" : " LE") << ", pieces of " << piece;
          EXPECT_LT(passed, expected + (piece % width == 0 ? 1 : width))
              << c.name << ", " << width << (bigEndian ? " BE" : " LE") << ", pieces of " << piece;
        }
      }
    }
  }
}

TEST(XmlAttributeCounter, ReadsUtf16WithoutAByteOrderMarkByItsFirstCharacter) {
  const std::string document = "<?xml version=\"1.0\"?><book" + attributes(3) + "/>";
  for (const bool bigEndian : {false, true}) {
    std::vector<std::uint8_t> bytes = widened(document, 2, bigEndian);
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    const std::size_t equals = 2 * document.find("=\"x\"/>");
    EXPECT_EQ(passedInPieces(bytes, 2, 4), equals) << (bigEndian ? "BE" : "LE");
  }
}

}  // namespace
}  // namespace vexo
