#include "tools/device_text/book_metadata.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "common/ascii_case.h"
#include "common/cp1251.h"
#include "common/utf8.h"
#include "screens/library_screen.h"
#include "storage/book_container.h"
#include "tools/device_text/device_font.h"
#include "tools/device_text/device_text.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kLineBytes = static_cast<std::size_t>(kBookLineSize - 1);
constexpr std::size_t kIdBytes = static_cast<std::size_t>(kBookIdSize - 1);
constexpr std::string_view kEllipsis = "...";

// Latin spellings of а to я, for ids.
constexpr std::string_view kTransliteration[32] = {
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",   "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "sch", "",  "y", "",  "e", "yu", "ya",
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Text cut at a word leaves no space or separating mark at its end.
std::string_view withoutTrailingSeparators(std::string_view text) {
  while (!text.empty() && std::string_view(" ,.;:-").find(text.back()) != std::string_view::npos) {
    text.remove_suffix(1);
  }
  return text;
}

// Part of a name that may be UTF-8 or, from an old system, code page 1251.
std::string utf8OfName(std::string_view name) {
  if (common::decodeUtf8(name)) return std::string(name);
  return common::utf8FromCp1251(name);
}

// The longest start of `text` that fits once `suffix` is appended.
std::size_t fittingLength(std::string_view text, std::string_view suffix) {
  std::size_t n = std::min(text.size(), kLineBytes - std::min(kLineBytes, suffix.size()));
  while (n > 0 && deviceTextWidth(text.substr(0, n)) + deviceTextWidth(suffix) > kInfoMaxWidth) --n;
  return n;
}

// "Name #3", the name cut short before the number when the two do not fit together.
std::string seriesLine(const std::string& name, const std::string& number) {
  if (number.empty()) return fittedLine(name);
  const std::string suffix = " #" + number;
  if (fitsInfoLine(name + suffix)) return name + suffix;
  std::string cut = name;
  while (!cut.empty() && !fitsInfoLine(cut + "..." + suffix)) cut.pop_back();
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut.empty() ? fittedLine(name + suffix) : cut + "..." + suffix;
}

}  // namespace

std::int32_t deviceTextWidth(std::string_view deviceText) {
  std::int32_t width = 0;
  for (const char c : deviceText) width += deviceCharAdvance(static_cast<std::uint8_t>(c));
  return width;
}

bool fitsInfoLine(std::string_view deviceText) {
  return deviceText.size() <= kLineBytes && deviceTextWidth(deviceText) <= kInfoMaxWidth;
}

std::string infoLineOf(std::string_view name, std::string_view utf8) {
  const std::optional<std::u32string> characters = common::decodeUtf8(utf8);
  if (!characters) throw std::invalid_argument(std::string(name) + " is not valid UTF-8");
  DeviceLine line = deviceLineOf(*characters);
  if (!line.unmapped.empty()) {
    throw std::invalid_argument(std::string(name) + " holds characters the reader cannot show: " +
                                describeUnmapped(line.unmapped));
  }
  if (line.bytes.size() >= static_cast<std::size_t>(kBookLineSize)) {
    throw std::invalid_argument(std::string(name) + " is " + std::to_string(line.bytes.size()) +
                                " bytes long in code page 1251; at most " +
                                std::to_string(kBookLineSize - 1) + " bytes fit");
  }
  return std::move(line.bytes);
}

std::optional<std::string> infoLineCutOff(std::string_view name, std::string_view deviceText) {
  const std::int32_t width = deviceTextWidth(deviceText);
  if (width <= kInfoMaxWidth) return std::nullopt;
  return std::string(name) + " is " + std::to_string(width) + " pixels wide; the library screen " +
         "shows " + std::to_string(kInfoMaxWidth) + ", so its end will be cut off";
}

std::string fittedLine(std::string_view deviceText) {
  const std::string_view text = trimmed(deviceText);
  if (fitsInfoLine(text)) return std::string(text);
  const std::size_t n = fittingLength(text, kEllipsis);
  std::string_view cut = text.substr(0, n);
  // A word boundary in the second half of what fits is a better place to cut.
  const std::size_t space = cut.rfind(' ');
  if (space != std::string_view::npos && space >= n / 2) cut = cut.substr(0, space);
  return std::string(withoutTrailingSeparators(cut)) + std::string(kEllipsis);
}

std::pair<std::string, std::string> splitOverTwoLines(std::string_view deviceText) {
  const std::string_view text = trimmed(deviceText);
  if (fitsInfoLine(text)) return {std::string(text), ""};
  std::size_t cut = std::string_view::npos;
  for (std::size_t space = text.find(' '); space != std::string_view::npos;
       space = text.find(' ', space + 1)) {
    if (!fitsInfoLine(trimmed(text.substr(0, space)))) break;
    cut = space;
  }
  if (cut == std::string_view::npos) cut = fittingLength(text, "");
  return {std::string(trimmed(text.substr(0, cut))), fittedLine(text.substr(cut))};
}

std::string authorLine(const std::vector<AuthorName>& authors) {
  if (authors.empty()) return {};
  const AuthorName& author = authors.front();
  const std::string first = deviceTextOfUtf8(author.firstName);
  const std::string last = deviceTextOfUtf8(author.lastName);
  std::vector<std::string> forms;
  if (!first.empty() && !last.empty()) {
    forms.push_back(first + " " + last);
    forms.push_back(first.substr(0, 1) + ". " + last);
  }
  if (!last.empty()) forms.push_back(last);
  if (last.empty() && !first.empty()) forms.push_back(first);
  if (forms.empty()) forms.push_back(deviceTextOfUtf8(author.nickname));
  std::string line;
  for (const std::string& form : forms) {
    if (fitsInfoLine(form)) {
      line = form;
      break;
    }
  }
  if (line.empty()) line = fittedLine(forms.back());
  if (authors.size() > 1) {
    const std::string more = line + " " + deviceTextOfUtf8("и др.");
    if (fitsInfoLine(more)) line = more;
  }
  return line;
}

BookCaption captionOf(const BookDescription& description) {
  return {deviceTextOfUtf8(description.title), authorLine(description.authors),
          description.series.empty() ? deviceTextOfUtf8(description.date)
                                     : seriesLine(deviceTextOfUtf8(description.series),
                                                  deviceTextOfUtf8(description.seriesNumber))};
}

std::array<std::string, 4> informationLines(const BookCaption& caption) {
  auto [line1, line2] = splitOverTwoLines(caption.title);
  return {line1, line2, fittedLine(caption.author), fittedLine(caption.note)};
}

std::string idSlugOf(std::string_view deviceText) {
  std::string slug;
  for (const char c : deviceText) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (std::isalnum(byte) && byte < 0x80) {
      slug += static_cast<char>(std::tolower(byte));
    } else if (byte >= 0xC0) {
      slug += kTransliteration[(byte - 0xC0) % 32];
    }
    if (slug.size() >= kIdBytes) break;
  }
  if (slug.size() > kIdBytes) slug.resize(kIdBytes);
  return slug.empty() ? "book" : slug;
}

std::string uniqueId(const std::string& slug,
                     const std::function<bool(const std::string&)>& taken) {
  if (!taken(slug)) return slug;
  for (unsigned n = 2;; ++n) {
    const std::string suffix = std::to_string(n);
    const std::string candidate =
        slug.substr(0, kIdBytes - std::min(kIdBytes, suffix.size())) + suffix;
    if (!taken(candidate)) return candidate;
  }
}

NamedBook bookNamedBy(const std::string& fileName, std::span<const std::string_view> endings) {
  std::string name = fileName;
  for (const std::string_view ending : endings) {
    if (name.size() > ending.size() &&
        common::asciiLowered(name.substr(name.size() - ending.size())) == ending) {
      name.resize(name.size() - ending.size());
    }
  }
  std::replace(name.begin(), name.end(), '_', ' ');
  NamedBook book;
  if (const std::size_t dash = name.find(" - "); dash != std::string::npos) {
    book.author = utf8OfName(trimmed(name.substr(0, dash)));
    book.title = utf8OfName(trimmed(name.substr(dash + 3)));
  } else {
    book.title = utf8OfName(trimmed(name));
  }
  return book;
}

BookDescription descriptionOf(const NamedBook& named) {
  BookDescription description;
  description.title = named.title;
  if (!named.author.empty()) description.authors.push_back({"", "", "", named.author});
  return description;
}

}  // namespace vexo::tools
