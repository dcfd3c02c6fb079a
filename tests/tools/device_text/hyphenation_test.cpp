#include "tools/device_text/hyphenation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cp1251_literal.h"

namespace vexo {
namespace {

struct HyphenCase {
  const char* word;  // UTF-8 here, code page 1251 to the hyphenator
  std::vector<std::size_t> points;
};

TEST(Hyphenator, PatternsHeldToTheRulesOfRussianHyphenation) {
  const tools::Hyphenator hyphenator;
  const std::vector<HyphenCase> cases = {
      {"электричество", {4, 7, 9}},  // элек-три-че-ство
      {"Пушкин", {3}},               // a capital first is a word's own
      {"флэшка", {4}},               // the patterns' "фл-эшка" leaves a part without a vowel
      {"сильный", {4}},
      {"окно", {2}},  // two letters each side
      {"яма", {}},
      {"hyphenation", {2, 6}},  // a Latin word by the English patterns
      {"iPhone", {}},           // a capital inside: a name
      {"СССР", {}},
      {"Москваmoscow", {}},  // both scripts
      {"", {}},
  };
  for (const HyphenCase& c : cases) {
    EXPECT_EQ(hyphenator.hyphenPoints(test::cp1251(c.word)), c.points) << c.word;
  }
}

TEST(Hyphenator, MissingPatternsNameTheirFile) {
  try {
    const tools::Hyphenator missing("/nonexistent/hyph_ru_RU.dic", "/nonexistent/hyph_en_US.dic");
    FAIL() << "patterns that are not there were read";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/hyph_ru_RU.dic"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace vexo
