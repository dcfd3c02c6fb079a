#include "tools/device_text/block_walk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/cp1251.h"
#include "tools/device_text/device_text.h"

namespace vexo {
namespace {

// The device text, as UTF-8, of what `walk` hands to a writer of plain paragraphs.
std::string walked(const std::function<void(tools::BlockWalk&)>& walk) {
  std::string out;
  tools::DeviceTextWriter writer(
      [&out](std::span<const std::uint8_t> bytes) { out.append(bytes.begin(), bytes.end()); },
      tools::ParagraphStyle::None);
  tools::BlockWalk blocks(writer);
  walk(blocks);
  writer.finish();
  return common::utf8FromCp1251(out);
}

// A preformatted line keeps its indent, a tab reaching the next stop of every eight columns, up
// to kPreformattedIndentLimit; each line measures its own.
TEST(BlockWalk, PreformattedLinesKeepTheirIndentWithTabStopsOfEight) {
  const struct {
    std::u32string text;
    std::string shown;
  } cases[] = {
      {U"  код", "  код"},          {U"\tкод", "        код"},
      {U"   \tкод", "        код"}, {U"       \tкод", "        код"},
      {U"\t\tкод", "        код"},  {U"\tкод\nдальше\n  ещё", "        код\rдальше\r  еще"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(walked([&c](tools::BlockWalk& walk) {
                walk.open(tools::Block::Preformatted);
                walk.text(c.text);
                walk.close();
              }),
              c.shown)
        << c.shown;
  }
}

// A paragraph of no-break spaces alone is an empty line in the text, as word processors write
// one; among the notes, which stay compact, it is none.
TEST(BlockWalk, AParagraphOfNoBreakSpacesIsAnEmptyLineOutsideTheNotesOnly) {
  const auto paragraphs = [](tools::BlockWalk& walk) {
    for (const char32_t* text : {U"Один.", U"\u00A0\u00A0", U"Два."}) {
      walk.open(tools::Block::Paragraph);
      walk.text(text);
      walk.close();
    }
  };
  EXPECT_EQ(walked(paragraphs), "Один.\r\rДва.");
  EXPECT_EQ(walked([&paragraphs](tools::BlockWalk& walk) {
              walk.beginNotes();
              walk.openNote(U"1");
              paragraphs(walk);
              walk.close();
            }),
            "Примечания\r\r[1] Один.\rДва.");
}

}  // namespace
}  // namespace vexo
