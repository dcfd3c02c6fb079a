// The line setter: breaks each paragraph of device text into lines the reader's 94 pixels hold,
// measured with its own advance widths, and ends each with a CR after a mark
// (tools/device_text/layout_marks.h), so that the reader never breaks a line itself. The lines
// of a paragraph are chosen together, as TeX chooses them, by a shortest path over its break
// points: the fewest lines, then the fewest hyphenated lines, then the most even right edge.
// Russian typography comes before all of these (tools/device_text/typography.h): a break it
// forbids is taken only where nothing else fits, and a word is cut without a hyphen only where
// it alone is wider than a line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/device_text/hyphenation.h"
#include "tools/files/byte_source.h"

namespace vexo::tools {

// How `add` stores a book's lines: set by the tool, or broken by the reader (the text as it was
// before the tool set lines).
enum class TextLayout { Set, Device };

struct LineSettings {
  TextLayout layout = TextLayout::Set;
  bool hyphenate = true;
};

// What setting a text came to, and what the reader would have made of it.
struct SettingFigures {
  std::uint64_t readerLines = 0;          // display lines the reader makes of the text as it was
  std::uint64_t lines = 0;                // display lines of the set text
  std::uint64_t hyphenated = 0;           // set lines that end in an inserted hyphen
  std::uint64_t wordsCut = 0;             // set lines that end inside a word wider than a line
  std::uint64_t readerOneLetterEnds = 0;  // lines ending in a one-letter word
  std::uint64_t oneLetterEnds = 0;
  std::uint64_t readerNumberSplits = 0;  // line ends inside a number
  std::uint64_t numberSplits = 0;
  std::uint64_t textSize = 0;  // bytes of the text without marks
  std::uint64_t setSize = 0;   // bytes of the set text
};

// Sets a text handed over in pieces: device text, with the writer's hints for the setter (a
// no-break space, a soft hyphen), which it takes out. What it writes is that text without the
// hints, each line ended by the setter marked.
class LineSetter {
 public:
  // `hyphenator`: none to break at spaces and hyphens only. `offsets`: ascending offsets into the
  // text handed over (chapter starts), translated into the set text's as it passes them.
  LineSetter(ByteSink sink, const Hyphenator* hyphenator, std::vector<std::uint64_t> offsets = {});

  void write(std::span<const std::uint8_t> bytes);
  // Sets the last paragraph and hands out what is buffered.
  void finish();

  const SettingFigures& figures() const { return figures_; }
  const std::vector<std::uint64_t>& translatedOffsets() const { return translated_; }

 private:
  // Sets the paragraph held; with `keepLastLine`, hands out all its lines but the last, which
  // stays to go on with the bytes that follow.
  void setParagraph(bool keepLastLine);
  void emit(char byte);
  void passOffsetsUpTo(std::uint64_t input);
  void flush();

  ByteSink sink_;
  const Hyphenator* hyphenator_;
  std::vector<std::uint64_t> offsets_;
  std::size_t nextOffset_ = 0;
  std::vector<std::uint64_t> translated_;
  std::string paragraph_;             // bytes as handed over, hints included
  std::uint64_t paragraphStart_ = 0;  // its offset in the text handed over
  bool paragraphContinues_ = false;   // its first line was handed out already
  std::string out_;
  SettingFigures figures_;
};

// Sets a whole text, for tests and figures.
std::string setText(std::string_view text, const Hyphenator* hyphenator,
                    SettingFigures* figures = nullptr);

}  // namespace vexo::tools
