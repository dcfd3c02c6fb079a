/*
 * Checks how plain text with hard line breaks is turned back into paragraphs. Generated prose is
 * wrapped the way mail programs do it, then put through the importer, and the result is compared
 * with the prose before wrapping. The parts are also tested alone: the splitter cuts characters
 * into lines, the survey judges from the lines whether a text is wrapped, and the shaper decides
 * at each line end whether to join or break. Text flows from splitter to shaper to writer, and
 * they are finished in that order.
 */
#include "tools/readers/plain_text/text_reflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/russian_prose.h"
#include "tests/support/text_encodings.h"
#include "tools/readers/plain_text/plain_text_import.h"

namespace vexo {
namespace {

// Paragraphs of prose, one a line, in Unicode.
std::vector<std::u32string> paragraphs(std::size_t size, std::uint64_t seed) {
  const std::vector<std::uint8_t> bytes = test::generateRussianProse(size, seed);
  // One empty paragraph is there from the start, since characters are appended to the last one.
  std::vector<std::u32string> out(1);
  for (const std::uint8_t byte : bytes) {
    if (byte == '\r') {
      out.emplace_back();
    } else {
      out.back() += common::unicodeOfCp1251(byte);
    }
  }
  // Carriage returns in a row or at the end leave empty paragraphs, which would add breaks to the
  // expected texts.
  std::erase_if(out, [](const std::u32string& p) { return p.empty(); });
  return out;
}

// The paragraphs broken into lines of at most `width` columns, as a mail program would.
std::u32string hardWrapped(const std::vector<std::u32string>& text, std::size_t width,
                           std::u32string_view indent, std::u32string_view separator) {
  std::u32string out;
  for (const std::u32string& paragraph : text) {
    // The indent goes on a paragraph's first line alone; later lines start empty.
    std::u32string line(indent);
    std::size_t start = 0;
    while (start < paragraph.size()) {
      std::size_t end = paragraph.find(U' ', start);
      if (end == std::u32string::npos) end = paragraph.size();
      const std::u32string word = paragraph.substr(start, end - start);
      // A word moves to the next line when it and its space would pass the width. At width 64, a
      // line of 60 takes a word of 3, making 64, but not one of 4. A line with nothing but its
      // indent takes any word, so a word longer than the width gets a line of its own instead of
      // leaving an empty one.
      if (!line.empty() && line != indent && line.size() + 1 + word.size() > width) {
        out += line + U"\n";
        line.clear();
      }
      if (!line.empty() && line != indent) line += U' ';
      line += word;
      // Steps over the space; after the last word this passes the end and stops the loop.
      start = end + 1;
    }
    out += line + U"\n";
    // With "\n" as the separator an empty line follows each paragraph, the last one too.
    out += separator;
  }
  return out;
}

std::u32string joined(const std::vector<std::u32string>& text, std::u32string_view between) {
  std::u32string out;
  for (const std::u32string& paragraph : text) {
    // An empty result means that no paragraph has been added yet, which holds because paragraphs()
    // leaves no empty ones.
    if (!out.empty()) out += between;
    out += paragraph;
  }
  return out;
}

std::string deviceBytes(std::u32string_view characters) {
  std::string bytes;
  // Each character must exist in CP1251, as the result is dereferenced without a test. The
  // generated prose came from CP1251, so it does.
  for (const char32_t c : characters) bytes += static_cast<char>(*common::cp1251Of(c));
  return bytes;
}

struct Shaped {
  std::string text;
  tools::PlainTextImport how;
};

// Takes the text through the whole importer as UTF-8 bytes, with the reflow mode as the one option
// set. It returns the device text with the importer's own account, so a test can check both the
// decision and its result.
Shaped shaped(std::u32string_view text, tools::ReflowMode mode) {
  std::string out;
  tools::DeviceTextWriter writer(
      [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  const std::string utf8 = test::utf8Of(text);
  tools::ReaderOptions options;
  options.reflow = mode;
  const tools::PlainTextImport how = tools::importPlainText(test::bytesOf(utf8), options, writer);
  return {out, how};
}

TEST(LineSplitter, SplitsAtEveryKindOfLineEndAcrossPieces) {
  std::vector<std::u32string> lines(1);
  tools::LineSplitter splitter([&](std::u32string_view piece) { lines.back() += piece; },
                               [&]() { lines.emplace_back(); });
  // Holds CR LF, CR, LF and the Unicode line separator, then a CR right before a CR LF, which must
  // give one empty line and not two. Pieces of one and two characters part the first CR from its
  // LF; pieces of three part the last pair.
  const std::u32string text = U"a\r\nb\rc\nd\u2028e\r\r\nf";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    // The splitter is used again for each piece size, so finish() must also leave it ready for a
    // new text.
    lines.assign(1, U"");
    for (std::size_t at = 0; at < text.size(); at += piece)
      splitter.feed(std::u32string_view(text).substr(at, piece));
    // The "f" has no line end, so finish() reports one, which opens the empty last entry in the
    // expected lines.
    splitter.finish();
    EXPECT_EQ(lines, (std::vector<std::u32string>{U"a", U"b", U"c", U"d", U"e", U"", U"f", U""}))
        << piece;
  }
}

TEST(LineLayoutSurvey, RecognisesHardWrappingOnly) {
  const std::vector<std::u32string> text = paragraphs(20000, 5);
  // Three texts are wrapped, at different widths and with different signs of a paragraph. The
  // others have line breaks that carry meaning: whole paragraphs on a line, and verse, whose short
  // lines of like length could be mistaken for wrapping.
  const struct {
    const char* name;
    std::u32string text;
    bool hardWrapped;
    bool indented;
  } cases[] = {
      {"wrapped, empty lines between paragraphs", hardWrapped(text, 64, U"", U"\n"), true, false},
      {"wrapped, paragraphs indented", hardWrapped(text, 72, U"    ", U""), true, true},
      {"wrapped, nothing between paragraphs", hardWrapped(text, 70, U"", U""), true, false},
      {"a paragraph a line", joined(text, U"\n"), false, false},
      {"a paragraph a line, empty lines between", joined(text, U"\n\n"), false, false},
      {"verse",
       U"Мороз и солнце; день чудесный!\nЕще ты дремлешь, друг прелестный -\nПора, красавица, "
       U"проснись:\n"
       U"Открой сомкнуты негой взоры\nНавстречу северной Авроры,\nЗвездою севера явись!\n\n"
       U"Вечор, ты помнишь, вьюга злилась,\nНа мутном небе мгла носилась;\nЛуна, как бледное "
       U"пятно,\n"
       U"Сквозь тучи мрачные желтела,\nИ ты печальная сидела -\nА нынче... погляди в окно:\n",
       false, false},
  };
  for (const auto& c : cases) {
    tools::LineLayoutSurvey survey;
    std::u32string line;
    for (const char32_t ch : c.text) {
      if (ch == U'\n') {
        survey.line(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    const tools::LineLayout layout = survey.result();
    EXPECT_EQ(layout.hardWrapped, c.hardWrapped) << c.name << ", width " << layout.width;
    // Indents are compared for wrapped texts alone; in the others the survey may report either
    // value.
    EXPECT_EQ(layout.hardWrapped && layout.indentedParagraphs, c.indented) << c.name;
  }
}

TEST(Reflow, JoinsHardWrappedParagraphsAgain) {
  const std::vector<std::u32string> text = paragraphs(30000, 9);
  // The writer ends a paragraph with one carriage return, so this is the prose as it was before
  // wrapping.
  const std::string expected = deviceBytes(joined(text, U"\r"));
  const struct {
    const char* name;
    std::u32string text;
  } marked[] = {
      {"empty lines between paragraphs", hardWrapped(text, 64, U"", U"\n")},
      {"indented paragraphs", hardWrapped(text, 72, U"   ", U"")},
  };
  for (const auto& c : marked) {
    const Shaped reflowed = shaped(c.text, tools::ReflowMode::Auto);
    EXPECT_TRUE(reflowed.how.reflowed) << c.name;
    EXPECT_EQ(reflowed.text, expected) << c.name;
  }
  // Unmarked paragraphs are told only by a last line that left room: one that happens to be
  // full joins the next paragraph. No other line break survives, and nothing is lost.
  const Shaped unmarked = shaped(hardWrapped(text, 70, U"", U""), tools::ReflowMode::Auto);
  EXPECT_TRUE(unmarked.how.reflowed);
  const auto breaks = [](const std::string& device) {
    return std::count(device.begin(), device.end(), '\r');
  };
  EXPECT_LE(breaks(unmarked.text), breaks(expected));
  // At least eight tenths of the paragraph breaks must be found: with 50 expected, 40 are enough.
  EXPECT_GE(breaks(unmarked.text) * 10, breaks(expected) * 8);
  const auto asOneLine = [](std::string device) {
    std::replace(device.begin(), device.end(), '\r', ' ');
    return device;
  };
  // With breaks turned into spaces, the two texts differ if a character was lost, doubled or
  // joined without its space, wherever the paragraphs end.
  EXPECT_EQ(asOneLine(unmarked.text), asOneLine(expected));
  // Lines that are paragraphs already stay as they are, unless asked.
  const std::u32string unwrapped = joined(text, U"\n");
  EXPECT_FALSE(shaped(unwrapped, tools::ReflowMode::Auto).how.reflowed);
  // Not reflowed and still equal, because each line already was a paragraph.
  EXPECT_EQ(shaped(unwrapped, tools::ReflowMode::Auto).text, expected);
  // With reflow off the breaks made by wrapping stay in the text.
  EXPECT_NE(shaped(hardWrapped(text, 64, U"", U"\n"), tools::ReflowMode::Off).text, expected);
}

TEST(Reflow, RulesAtTheEndsOfLines) {
  // The layout is given instead of surveyed, with a width of 30 that the cases are counted
  // against.
  const tools::LineLayout layout{true, 30, false, 100};
  // A line of 29 and a next word of 4 make 34 with the space, over 30, so the break came from
  // wrapping and the lines join. A line of 9 would have had room, 14 in all, so its break was
  // meant. One empty line gives one carriage return; the three in the later case give two. A
  // hyphen at a line's end is kept, since it may belong to the word.
  const struct {
    const char* name;
    std::u32string text;
    bool reflow;
    std::u32string device;
  } cases[] = {
      {"a full line joins the next", U"aaaa bbbb cccc dddd eeee ffff\ngggg", true,
       U"aaaa bbbb cccc dddd eeee ffff gggg"},
      {"a line with room for the next word ends a paragraph", U"aaaa bbbb\ncccc dddd", true,
       U"aaaa bbbb\rcccc dddd"},
      {"a hyphen after a letter joins without a space", U"aaaa bbbb cccc dddd eeee пере-\nнос",
       true, U"aaaa bbbb cccc dddd eeee пере-нос"},
      {"a dash after a space keeps its space", U"aaaa bbbb cccc dddd eeee он -\nврач", true,
       U"aaaa bbbb cccc dddd eeee он - врач"},
      {"one empty line ends a paragraph", U"aaaa bbbb cccc dddd eeee ffff\n\ngggg", true,
       U"aaaa bbbb cccc dddd eeee ffff\rgggg"},
      {"two empty lines set a part apart", U"aaaa bbbb cccc dddd eeee ffff\n\n\n\ngggg", true,
       U"aaaa bbbb cccc dddd eeee ffff\r\rgggg"},
      {"without reflow lines stay, tidied", U"  a\t\tb  \n\n\n c\n", false, U"a b\r\rc"},
      {"a first word too long to hold",
       U"aaaa bbbb cccc dddd eeee ffff\n" + std::u32string(80, U'x'), true,
       U"aaaa bbbb cccc dddd eeee ffff " + std::u32string(80, U'x')},
  };
  for (const auto& c : cases) {
    std::string out;
    tools::DeviceTextWriter writer(
        [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
        tools::ParagraphStyle::None);
    tools::LineShaper shaper(writer, c.reflow, layout);
    tools::LineSplitter splitter([&](std::u32string_view piece) { shaper.piece(piece); },
                                 [&] { shaper.lineEnd(); });
    for (const char32_t ch : c.text)
      splitter.feed(std::u32string_view(&ch, 1));  // a character at a time
    // The splitter's finish() still reports the last line's end to the shaper, and the shaper may
    // still write, so this order keeps the end of the text.
    splitter.finish();
    shaper.finish();
    writer.finish();
    EXPECT_EQ(out, deviceBytes(c.device)) << c.name;
  }
}

TEST(Reflow, ModeNames) {
  EXPECT_EQ(tools::reflowModeNamed("auto"), tools::ReflowMode::Auto);
  EXPECT_EQ(tools::reflowModeNamed("on"), tools::ReflowMode::On);
  EXPECT_EQ(tools::reflowModeNamed("off"), tools::ReflowMode::Off);
  // An unknown name gives no mode, not a default one.
  EXPECT_FALSE(tools::reflowModeNamed("yes"));
}

}  // namespace
}  // namespace vexo
