#include "tools/readers/mobi/filepos_markup.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "tools/device_text/note_marker.h"

namespace vexo::tools {
namespace {

constexpr std::string_view kPageBreak = "<mbp:pagebreak";
constexpr std::string_view kAnchorStart = "<a id=\"";
constexpr std::string_view kAnchorEnd = "\"></a>";
constexpr std::string_view kLinkStart = "href=\"#";
constexpr std::string_view kFilepos = "filepos=";
constexpr std::size_t kPositionDigits = 10;
// A link's text is looked at so far: a marker is short.
constexpr std::size_t kLinkTextLimit = 256;

// The inline elements a marker may stand in after the text it belongs to: <sup><a ...>1</a></sup>.
constexpr std::string_view kInlineElements[] = {"a",    "sup",    "sub",    "small", "big",
                                                "font", "span",   "b",      "i",     "u",
                                                "em",   "strong", "strike", "s",     "tt"};

bool isDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string documentPath(std::size_t index) {
  char path[32];
  std::snprintf(path, sizeof path, "part%05zu.html", index);
  return path;
}

// The position's digits when an anchor or a link to one starts at `at` ("<a id=\"" or
// "href=\"#").
std::string_view positionAt(std::string_view markup, std::size_t at, std::size_t prefix) {
  const std::size_t start = at + prefix;
  const std::size_t end = markup.find('"', start);
  if (end == std::string_view::npos) return {};
  const std::string_view digits = markup.substr(start, end - start);
  return isDigits(digits) ? digits : std::string_view();
}

// The text of markup with its tags taken out.
std::string textOf(std::string_view markup) {
  std::string text;
  bool inTag = false;
  for (const char c : markup) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  return text;
}

// Where the run of inline tags (and spaces) that ends at `at` begins: the start of the markup a
// link stands in after what comes before it.
std::size_t inlineRunStart(std::string_view markup, std::size_t at) {
  while (at > 0) {
    const char before = markup[at - 1];
    if (before == ' ' || before == '\t' || before == '\r' || before == '\n') {
      --at;
      continue;
    }
    if (before != '>') return at;
    const std::size_t open = markup.rfind('<', at - 1);
    if (open == std::string_view::npos) return at;
    std::string_view name = markup.substr(open + 1, at - 1 - open - 1);
    if (name.starts_with('/')) name.remove_prefix(1);
    name = name.substr(0, name.find_first_of(" \t\r\n/"));
    const std::string lowered = common::asciiLowered(name);
    bool isInline = false;
    for (const std::string_view element : kInlineElements)
      isInline = isInline || lowered == element;
    if (!isInline) return at;
    at = open;
  }
  return at;
}

// Whether text comes before `at` in its paragraph, past the inline elements the link stands in.
bool standsAfterText(std::string_view markup, std::size_t at) {
  const std::size_t start = inlineRunStart(markup, at);
  return start > 0 && markup[start - 1] != '>';
}

// The anchor libmobi put before a note's reference, where the note leads back to: in the run of
// inline tags before the link.
std::string_view anchorBefore(std::string_view markup, std::size_t link) {
  const std::size_t start = inlineRunStart(markup, link);
  const std::size_t anchor = markup.find(kAnchorStart, start);
  if (anchor == std::string_view::npos || anchor >= link) return {};
  return positionAt(markup, anchor, kAnchorStart.size());
}

struct NoteLinks {
  std::set<std::string_view> notes;  // positions a note's marker leads to
  // The anchor before each reference, by where the reference's href stands: the reference takes
  // it as its id, so that the note's way back is known for one.
  std::map<std::size_t, std::string_view> referenceAnchors;
  std::set<std::string_view> movedAnchors;
};

// Links standing after text whose text is a marker, to a place further on.
NoteLinks noteLinksOf(std::string_view markup,
                      const std::map<std::string_view, std::size_t>& anchors) {
  NoteLinks links;
  for (std::size_t at = markup.find(kLinkStart); at != std::string_view::npos;
       at = markup.find(kLinkStart, at + 1)) {
    const std::string_view position = positionAt(markup, at, kLinkStart.size());
    const auto anchor = anchors.find(position);
    if (anchor == anchors.end() || anchor->second < at) continue;
    const std::size_t tagStart = markup.rfind('<', at);
    const std::size_t tagEnd = markup.find('>', at);
    if (tagStart == std::string_view::npos || tagEnd == std::string_view::npos) continue;
    const std::size_t linkEnd = markup.find("</a>", tagEnd);
    if (linkEnd == std::string_view::npos || linkEnd - tagEnd > kLinkTextLimit) continue;
    const std::u32string text =
        common::decodeUtf8Replacing(textOf(markup.substr(tagEnd + 1, linkEnd - tagEnd - 1)));
    if (!noteMarkerCore(text, false) || !standsAfterText(markup, tagStart)) continue;
    links.notes.insert(position);
    const std::string_view back = anchorBefore(markup, tagStart);
    if (!back.empty() && !links.movedAnchors.contains(back)) {
      links.referenceAnchors.emplace(at, back);
      links.movedAnchors.insert(back);
    }
  }
  return links;
}

}  // namespace

namespace {

struct FileposLink {
  std::size_t start, end;  // of its attribute
  std::uint32_t position;
};

std::vector<FileposLink> fileposLinksIn(std::string_view markup) {
  std::vector<FileposLink> links;
  for (std::size_t at = markup.find(kFilepos); at != std::string_view::npos;
       at = markup.find(kFilepos, at + 1)) {
    std::size_t end = at + kFilepos.size();
    const char quote =
        end < markup.size() && (markup[end] == '"' || markup[end] == '\'') ? markup[end] : '\0';
    if (quote) ++end;
    const std::size_t digits = end;
    std::uint64_t position = 0;
    while (end < markup.size() && end - digits < kPositionDigits && markup[end] >= '0' &&
           markup[end] <= '9')
      position = position * 10 + static_cast<std::uint64_t>(markup[end++] - '0');
    if (end == digits || position > UINT32_MAX) continue;
    if (quote) {
      if (end >= markup.size() || markup[end] != quote) continue;
      ++end;
    }
    links.push_back({at, end, static_cast<std::uint32_t>(position)});
  }
  return links;
}

std::string positionName(std::uint32_t position) {
  char name[16];
  std::snprintf(name, sizeof name, "%010u", position);
  return name;
}

// The markup with an empty anchor at each position a link leads to, and each link's filepos made
// an href to it. An anchor that would fall inside a tag goes before it.
std::string anchored(std::string markup) {
  const std::vector<FileposLink> links = fileposLinksIn(markup);
  if (links.empty()) return markup;
  struct Edit {
    std::size_t at, erased;
    std::string inserted;
  };
  std::vector<Edit> edits;
  std::set<std::uint32_t> positions;
  for (const FileposLink& link : links) {
    edits.push_back(
        {link.start, link.end - link.start, "href=\"#" + positionName(link.position) + "\""});
    if (link.position <= markup.size()) positions.insert(link.position);
  }
  for (const std::uint32_t position : positions) {
    std::size_t at = position;
    if (at > 0 && (at == markup.size() || markup[at] != '<')) {
      const std::size_t open = markup.rfind('<', at - 1);
      const std::size_t close = markup.rfind('>', at - 1);
      if (open != std::string::npos && (close == std::string::npos || close < open)) at = open;
    }
    edits.push_back(
        {at, 0, std::string(kAnchorStart) + positionName(position) + std::string(kAnchorEnd)});
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string result;
  result.reserve(markup.size() + markup.size() / 16);
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    if (edit.at < copied) continue;
    result.append(markup, copied, edit.at - copied);
    result += edit.inserted;
    copied = edit.at + edit.erased;
  }
  result.append(markup, copied);
  return result;
}

std::vector<MobiMarkup> documentsOf(std::string_view markup) {
  // Where the documents begin, and which holds each anchor.
  std::vector<std::size_t> starts{0};
  for (std::size_t at = markup.find(kPageBreak); at != std::string_view::npos;
       at = markup.find(kPageBreak, at + 1)) {
    const std::size_t end = markup.find('>', at);
    if (end == std::string_view::npos) break;
    starts.push_back(end + 1);
  }
  std::map<std::string_view, std::size_t> anchors;  // position: where its anchor stands
  for (std::size_t at = markup.find(kAnchorStart); at != std::string_view::npos;
       at = markup.find(kAnchorStart, at + 1)) {
    const std::string_view position = positionAt(markup, at, kAnchorStart.size());
    if (!position.empty()) anchors.emplace(position, at);
  }
  const auto documentOf = [&starts](std::size_t at) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                    starts.begin() - 1);
  };
  const NoteLinks links = noteLinksOf(markup, anchors);

  std::vector<MobiMarkup> documents;
  for (std::size_t index = 0; index < starts.size(); ++index) {
    const std::size_t begin = starts[index];
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : markup.size();
    const std::string_view piece = markup.substr(begin, end - begin);
    std::string text;
    bool noteOpen = false;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < piece.size(); ++at) {
      if (piece.compare(at, kLinkStart.size(), kLinkStart) == 0) {
        const std::string_view position = positionAt(piece, at, kLinkStart.size());
        const auto anchor = anchors.find(position);
        if (anchor == anchors.end()) continue;
        text.append(piece.substr(copied, at - copied));
        const auto back = links.referenceAnchors.find(begin + at);
        if (back != links.referenceAnchors.end())
          text += "id=\"" + std::string(back->second) + "\" ";
        text += "href=\"" + documentPath(documentOf(anchor->second)) + "#";
        copied = at + kLinkStart.size();
      } else if (piece.compare(at, kAnchorStart.size(), kAnchorStart) == 0) {
        const std::string_view position = positionAt(piece, at, kAnchorStart.size());
        const std::size_t after = at + kAnchorStart.size() + position.size();
        if (piece.compare(after, kAnchorEnd.size(), kAnchorEnd) != 0) continue;
        const bool moved = links.movedAnchors.contains(position);
        if (!moved && !links.notes.contains(position)) continue;
        text.append(piece.substr(copied, at - copied));
        copied = after + kAnchorEnd.size();
        if (moved) continue;
        if (noteOpen) text += "</div>";
        // A note that is a list's item: the item holds it, so that its mark gives way to the
        // note's.
        const std::size_t next = piece.find_first_not_of(" \t\r\n", copied);
        if (next != std::string_view::npos && piece.compare(next, 3, "<li") == 0) {
          const std::size_t itemEnd = piece.find('>', next);
          if (itemEnd != std::string_view::npos) {
            text.append(piece.substr(copied, itemEnd + 1 - copied));
            copied = itemEnd + 1;
          }
        }
        text += "<div epub:type=\"footnote\" id=\"" + std::string(position) + "\">";
        noteOpen = true;
      }
    }
    text.append(piece.substr(copied));
    documents.push_back({documentPath(index), std::move(text)});
  }
  return documents;
}

}  // namespace

std::vector<MobiMarkup> fileposDocuments(std::string markup) {
  return documentsOf(anchored(std::move(markup)));
}

}  // namespace vexo::tools
