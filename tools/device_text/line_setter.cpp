#include "tools/device_text/line_setter.h"

#include <algorithm>
#include <compare>
#include <cstdint>

#include "text/page_window.h"
#include "tools/device_text/device_font.h"
#include "tools/device_text/layout_marks.h"
#include "tools/device_text/reader_line_breaks.h"
#include "tools/device_text/typography.h"

namespace vexo::tools {
namespace {

// A paragraph without a CR longer than this is set a piece at a time, so memory stays bounded.
constexpr std::size_t kLongestParagraph = std::size_t{1} << 20;
constexpr std::size_t kFlushSize = std::size_t{1} << 16;

enum class BreakKind : std::uint8_t {
  Space,        // at a run of spaces, which stays on the line
  AfterHyphen,  // after a hyphen the word holds
  Hyphen,       // inside a word, a hyphen inserted
  Cut,          // inside a word wider than a line, as the reader would cut it
  End,          // the paragraph's end
};

// A place a line may end: it holds the paragraph's bytes up to `end`, and the next begins at
// `next`.
struct BreakPoint {
  std::size_t end;
  std::size_t next;
  BreakKind kind;
  bool forbidden;  // by typography
};

// What a way of setting a paragraph costs, compared in this order.
struct Cost {
  std::uint64_t cuts = 0;
  std::uint64_t forbidden = 0;
  std::uint64_t lines = 0;
  std::uint64_t hyphens = 0;
  std::int64_t unevenness = 0;  // the squares of what each line but the last leaves empty
  auto operator<=>(const Cost&) const = default;
};

// A paragraph as the reader is given it, and what the writer's hints said of it.
struct Paragraph {
  std::string text;
  std::vector<std::uint32_t> source;   // each byte's offset in the paragraph handed over
  std::vector<bool> noBreak;           // a space that was a no-break space
  std::vector<bool> softHyphenBefore;  // a soft hyphen stood before the byte (or the end)
};

Paragraph paragraphOf(std::string_view handed) {
  Paragraph p;
  p.text.reserve(handed.size());
  bool softHyphen = false;
  for (std::size_t i = 0; i < handed.size(); ++i) {
    const char byte = handed[i];
    if (byte == kSoftHyphenHint) {
      softHyphen = true;
      continue;
    }
    p.text += byte == kNoBreakSpaceHint ? ' ' : byte;
    p.source.push_back(static_cast<std::uint32_t>(i));
    p.noBreak.push_back(byte == kNoBreakSpaceHint);
    p.softHyphenBefore.push_back(softHyphen);
    softHyphen = false;
  }
  p.softHyphenBefore.push_back(softHyphen);
  return p;
}

bool isLetterByte(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0xC0;
}

std::int32_t widthOf(std::string_view bytes) {
  std::int32_t width = 0;
  for (const char c : bytes) width += deviceCharAdvance(static_cast<std::uint8_t>(c));
  return width;
}

// The places inside the word [begin, end) of the paragraph where a line may end.
void addWordBreaks(const Paragraph& p, std::size_t begin, std::size_t end,
                   const Hyphenator* hyphenator, std::vector<BreakPoint>& points) {
  const std::string_view word = std::string_view(p.text).substr(begin, end - begin);
  std::vector<BreakPoint> inside;
  bool holdsHyphen = false;
  for (std::size_t i = 1; i + 1 < word.size(); ++i) {
    if (word[i] == '-' && isLetterByte(word[i - 1]) && isLetterByte(word[i + 1])) {
      inside.push_back({begin + i + 1, begin + i + 1, BreakKind::AfterHyphen, false});
      holdsHyphen = true;
    }
  }
  if (!holdsHyphen && hyphenator) {
    const WordCore core = hyphenableCore(word);
    bool softHyphens = false;
    for (std::size_t i = core.begin + 1; i < core.end; ++i)
      softHyphens |= p.softHyphenBefore[begin + i];
    if (softHyphens) {
      for (std::size_t i = core.begin + 1; i < core.end; ++i) {
        if (p.softHyphenBefore[begin + i])
          inside.push_back({begin + i, begin + i, BreakKind::Hyphen, false});
      }
    } else if (core.end > core.begin) {
      for (const std::size_t at :
           hyphenator->hyphenPoints(word.substr(core.begin, core.end - core.begin))) {
        inside.push_back(
            {begin + core.begin + at, begin + core.begin + at, BreakKind::Hyphen, false});
      }
    }
  }
  // The places found so far ascend; a word wider than a line may be cut between any others.
  if (widthOf(word) <= kLineWidthLimit) {
    points.insert(points.end(), inside.begin(), inside.end());
    return;
  }
  std::size_t next = 0;
  for (std::size_t at = begin + 1; at < end; ++at) {
    if (next < inside.size() && inside[next].end == at) {
      points.push_back(inside[next++]);
    } else {
      points.push_back({at, at, BreakKind::Cut, false});
    }
  }
}

std::vector<BreakPoint> breakPointsOf(const Paragraph& p, const Hyphenator* hyphenator,
                                      bool opensParagraph) {
  std::vector<BreakPoint> points;
  const std::string_view text = p.text;
  std::string_view previousWord;
  bool firstWord = true;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      const std::size_t runEnd = text.find_first_not_of(' ', at);
      if (runEnd == std::string_view::npos) break;  // spaces at the end stay on the last line
      const std::size_t nextEnd = std::min(text.find(' ', runEnd), text.size());
      const std::string_view nextWord = text.substr(runEnd, nextEnd - runEnd);
      bool forbidden = false;
      for (std::size_t i = at; i < runEnd; ++i) forbidden = forbidden || p.noBreak[i];
      if (at > 0) {
        forbidden =
            forbidden || keepsWithNextWord(previousWord, nextWord, opensParagraph && firstWord);
        firstWord = false;
      }
      points.push_back({at, runEnd, BreakKind::Space, forbidden});
      at = runEnd;
      continue;
    }
    const std::size_t wordEnd = std::min(text.find(' ', at), text.size());
    addWordBreaks(p, at, wordEnd, hyphenator, points);
    previousWord = text.substr(at, wordEnd - at);
    at = wordEnd;
  }
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  points.push_back({end, text.size(), BreakKind::End, false});
  return points;
}

// The break points that end the paragraph's lines, the last being its end; none when nothing
// fits, which the writer's text never makes.
std::vector<BreakPoint> chosenBreaks(const Paragraph& p, const std::vector<BreakPoint>& points) {
  std::vector<std::int32_t> widths(p.text.size() + 1, 0);
  for (std::size_t i = 0; i < p.text.size(); ++i)
    widths[i + 1] = widths[i] + deviceCharAdvance(static_cast<std::uint8_t>(p.text[i]));
  const std::int32_t hyphenWidth = deviceCharAdvance('-');
  // Index 0 is the paragraph's start; index k + 1 is points[k].
  std::vector<Cost> best(points.size() + 1);
  // Where the best way to each point comes from: -1 for none yet; the start's is itself.
  std::vector<std::int64_t> from;
  from.reserve(points.size() + 1);
  from.push_back(0);
  from.resize(points.size() + 1, -1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const BreakPoint& point = points[i];
    const std::int32_t extra = point.kind == BreakKind::Hyphen ? hyphenWidth : 0;
    for (std::size_t j = i + 1; j-- > 0;) {
      const std::size_t start = j == 0 ? 0 : points[j - 1].next;
      if (start > point.end) continue;
      const std::int32_t width = widths[point.end] - widths[start] + extra;
      if (width > kLineWidthLimit) break;
      if (from[j] < 0) continue;
      if (point.next == start && point.kind != BreakKind::End) continue;  // an empty line
      Cost cost = best[j];
      ++cost.lines;
      cost.cuts += point.kind == BreakKind::Cut;
      cost.forbidden += point.forbidden;
      cost.hyphens += point.kind == BreakKind::Hyphen;
      if (point.kind != BreakKind::End) {
        const std::int64_t left = kLineWidthLimit - width;
        cost.unevenness += left * left;
      }
      if (from[i + 1] < 0 || cost < best[i + 1]) {
        best[i + 1] = cost;
        from[i + 1] = static_cast<std::int64_t>(j);
      }
    }
  }
  std::vector<BreakPoint> chosen;
  if (from[points.size()] < 0) return chosen;
  for (std::size_t k = points.size(); k > 0; k = static_cast<std::size_t>(from[k]))
    chosen.push_back(points[k - 1]);
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace

LineSetter::LineSetter(ByteSink sink, const Hyphenator* hyphenator,
                       std::vector<std::uint64_t> offsets)
    : sink_(std::move(sink)), hyphenator_(hyphenator), offsets_(std::move(offsets)) {}

void LineSetter::write(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte != '\r') {
      paragraph_ += static_cast<char>(byte);
      if (paragraph_.size() >= kLongestParagraph) setParagraph(true);
      continue;
    }
    setParagraph(false);
    const std::uint64_t at = paragraphStart_ + paragraph_.size();
    passOffsetsUpTo(at);
    emit('\r');
    ++figures_.textSize;
    paragraph_.clear();
    paragraphStart_ = at + 1;
    paragraphContinues_ = false;
  }
}

void LineSetter::finish() {
  setParagraph(false);
  paragraphStart_ += paragraph_.size();
  paragraph_.clear();
  passOffsetsUpTo(UINT64_MAX);
  flush();
}

void LineSetter::passOffsetsUpTo(std::uint64_t input) {
  while (nextOffset_ < offsets_.size() && offsets_[nextOffset_] <= input) {
    translated_.push_back(figures_.setSize);
    ++nextOffset_;
  }
}

void LineSetter::emit(char byte) {
  out_ += byte;
  ++figures_.setSize;
  if (out_.size() >= kFlushSize) flush();
}

void LineSetter::flush() {
  if (out_.empty()) return;
  sink_(std::span(reinterpret_cast<const std::uint8_t*>(out_.data()), out_.size()));
  out_.clear();
}

void LineSetter::setParagraph(bool keepLastLine) {
  const Paragraph p = paragraphOf(paragraph_);
  const std::string_view text = p.text;
  std::vector<BreakPoint> lines =
      chosenBreaks(p, breakPointsOf(p, hyphenator_, !paragraphContinues_));
  // Nothing fits only in text the writer never makes: the reader is left to break it.
  if (lines.empty()) lines.push_back({text.size(), text.size(), BreakKind::End, false});
  if (lines.size() < 2) keepLastLine = false;
  const std::size_t handedOut = keepLastLine ? lines.size() - 1 : lines.size();
  const std::size_t keptFrom = keepLastLine ? lines[handedOut - 1].next : text.size();

  for (const LineSpan& line : readerLinesOf(text.substr(0, keptFrom))) {
    ++figures_.readerLines;
    if (line.end >= keptFrom) break;
    const std::string_view before = text.substr(line.begin, line.end - line.begin);
    const bool atSpace = !before.empty() && before.back() == ' ';
    figures_.readerOneLetterEnds += atSpace && isOneLetterWord(lastWordOf(before));
    figures_.readerNumberSplits += splitsNumber(before, text.substr(line.end), atSpace);
  }

  std::size_t start = 0;
  const auto emitText = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      passOffsetsUpTo(paragraphStart_ + p.source[k]);
      emit(text[k]);
    }
    figures_.textSize += to - from;
  };
  for (std::size_t n = 0; n < handedOut; ++n) {
    const BreakPoint& line = lines[n];
    ++figures_.lines;
    if (line.kind == BreakKind::End) {
      emitText(start, line.next);  // with any spaces at the paragraph's end
      break;
    }
    emitText(start, line.end);
    const std::string_view before = text.substr(start, line.end - start);
    const bool atSpace = line.kind == BreakKind::Space;
    figures_.oneLetterEnds += atSpace && isOneLetterWord(lastWordOf(before));
    figures_.numberSplits += splitsNumber(before, text.substr(line.next), atSpace);
    figures_.wordsCut += line.kind == BreakKind::Cut;
    if (line.kind == BreakKind::Hyphen) {
      ++figures_.hyphenated;
      emit('-');
      emit(kHyphenMark);
    } else if (atSpace) {
      emitText(line.end, line.next - 1);
      passOffsetsUpTo(paragraphStart_ + p.source[line.next - 1]);
      emit(kSpaceMark);
      ++figures_.textSize;
    } else {
      emit(kBreakMark);
    }
    emit('\r');
    start = line.next;
  }
  if (keepLastLine) {
    const std::size_t handedBytes = keptFrom < text.size() ? p.source[keptFrom] : paragraph_.size();
    paragraph_.erase(0, handedBytes);
    paragraphStart_ += handedBytes;
    paragraphContinues_ = true;
  } else if (paragraph_.size() >= kLongestParagraph) {
    paragraphStart_ += paragraph_.size();
    paragraph_.clear();
    paragraphContinues_ = true;
  }
}

std::string setText(std::string_view text, const Hyphenator* hyphenator, SettingFigures* figures) {
  std::string set;
  LineSetter setter(
      [&set](std::span<const std::uint8_t> bytes) {
        set.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      },
      hyphenator);
  setter.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  setter.finish();
  if (figures) *figures = setter.figures();
  return set;
}

}  // namespace vexo::tools
