#include "tools/device_text/book_metadata.h"

#include <algorithm>
#include <cctype>
#include <chrono>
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

// Where a line may end: before a space, or after a hyphen within a word ("developers-").
bool breaksAt(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return false;
  if (text[at] == ' ') return true;
  return text[at - 1] == '-' && at >= 2 && text[at - 2] != ' ' && text[at] != '-';
}

std::size_t nextBreak(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (breaksAt(text, at)) return at;
  }
  return std::string_view::npos;
}

// The last place a line may end at or before `limit`.
std::size_t lastBreakWithin(std::string_view text, std::size_t limit) {
  for (std::size_t at = std::min(limit, text.size()); at > 0; --at) {
    if (breaksAt(text, at)) return at;
  }
  return std::string_view::npos;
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

// What may stand between the names of a name given whole that names several people.
constexpr std::string_view kJoiners[] = {" и ", " and ", " & ", "; ", ", "};
constexpr std::string_view kCommaJoiner = ", ";

// One person on the author line, in device text, in the forms it takes, longest first.
struct Person {
  std::string whole;       // "Лев Толстой", or a name as it is written
  std::string initialled;  // "Л. Толстой"
  std::string last;        // "Толстой"
  std::string joiner;      // what stands before it on the line
};

// The words of a name, e-mail addresses left out: "Debian Developers <debian@lists.org>" is the
// name of an organisation followed by its address.
std::vector<std::string> nameWords(std::string_view utf8) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t end = std::min(utf8.find(' ', at), utf8.size());
    const std::string_view word = utf8.substr(at, end - at);
    if (!word.empty() && word.find('@') == std::string_view::npos) words.emplace_back(word);
    at = end + 1;
  }
  return words;
}

// A joiner in device text, its spaces kept, which device text of its own would tidy away.
std::string joinerOf(std::string_view utf8) {
  const std::string_view core = trimmed(utf8);
  const std::string prefix = utf8.starts_with(' ') && !core.empty() ? " " : "";
  const std::string suffix = utf8.ends_with(' ') ? " " : "";
  return prefix + deviceTextOfUtf8(core) + suffix;
}

std::string joinedWords(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

std::optional<Person> personOf(const std::string& given, const std::string& last) {
  if (last.empty()) return std::nullopt;
  Person person;
  person.last = last;
  person.whole = given.empty() ? last : given + " " + last;
  person.initialled = given.empty() ? last : given.substr(0, 1) + ". " + last;
  return person;
}

// A name given whole: as it is written, each of the people it names in turn.
void addNickname(std::string_view utf8, std::vector<Person>& persons, std::string joiner) {
  while (true) {
    std::size_t at = std::string_view::npos;
    std::string_view next;
    for (const std::string_view candidate : kJoiners) {
      const std::size_t found = utf8.find(candidate);
      if (found < at) {
        at = found;
        next = candidate;
      }
    }
    const std::vector<std::string> words = nameWords(utf8.substr(0, at));
    if (!words.empty()) {
      std::vector<std::string> given(words.begin(), words.end() - 1);
      std::optional<Person> person =
          personOf(deviceTextOfUtf8(joinedWords(given)), deviceTextOfUtf8(words.back()));
      if (person) {
        person->whole = deviceTextOfUtf8(joinedWords(words));
        person->joiner = persons.empty() ? "" : joiner;
        persons.push_back(std::move(*person));
      }
    }
    if (!persons.empty()) joiner = joinerOf(next);
    if (at == std::string_view::npos) return;
    utf8.remove_prefix(at + next.size());
  }
}

std::vector<Person> personsOf(const std::vector<AuthorName>& authors) {
  const std::string between(kCommaJoiner);
  std::vector<Person> persons;
  for (const AuthorName& author : authors) {
    std::string first = deviceTextOfUtf8(joinedWords(nameWords(author.firstName)));
    std::string last = deviceTextOfUtf8(joinedWords(nameWords(author.lastName)));
    if (last.empty()) std::swap(first, last);
    std::optional<Person> person = personOf(first, last);
    if (!person) {
      addNickname(author.nickname, persons, between);
      continue;
    }
    person->joiner = persons.empty() ? "" : between;
    persons.push_back(std::move(*person));
  }
  return persons;
}

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2019" and "2019-05-12T..." by how much they say: a year, or a day ("2019-05-12").
std::string_view isoPrefix(std::string_view date) {
  if (date.size() < 4 || !isDigits(date.substr(0, 4)) || (date.size() > 4 && date[4] != '-'))
    return {};
  const bool day = date.size() >= 10 && isDigits(date.substr(5, 2)) && date[7] == '-' &&
                   isDigits(date.substr(8, 2));
  return date.substr(0, day ? 10 : 4);
}

// The date as the fourth line shows it: an ISO date as its year, unless it is the day the file
// was made or later, which is the converter's day and not the book's.
std::string dateNote(std::string_view date, std::string_view modified) {
  const std::string_view written = isoPrefix(trimmed(date));
  if (written.empty()) return std::string(trimmed(date));
  const std::string_view made = isoPrefix(trimmed(modified));
  if (!made.empty()) {
    const bool days = written.size() == 10 && made.size() == 10;
    if (days ? written >= made : written.substr(0, 4) > made.substr(0, 4)) return {};
  }
  return std::string(written.substr(0, 4));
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
  const std::size_t boundary = lastBreakWithin(text, n);
  if (boundary != std::string_view::npos && boundary >= n / 2) cut = cut.substr(0, boundary);
  return std::string(withoutTrailingSeparators(cut)) + std::string(kEllipsis);
}

std::pair<std::string, std::string> splitOverTwoLines(std::string_view deviceText) {
  const std::string_view text = trimmed(deviceText);
  if (fitsInfoLine(text)) return {std::string(text), ""};
  std::size_t cut = std::string_view::npos;
  for (std::size_t at = nextBreak(text, 0); at != std::string_view::npos;
       at = nextBreak(text, at + 1)) {
    if (!fitsInfoLine(trimmed(text.substr(0, at)))) break;
    cut = at;
  }
  // Only a word longer than a line is broken inside.
  if (cut == std::string_view::npos) cut = fittingLength(text, "");
  return {std::string(trimmed(text.substr(0, cut))), fittedLine(text.substr(cut))};
}

std::string authorLine(const std::vector<AuthorName>& authors) {
  const std::vector<Person> persons = personsOf(authors);
  if (persons.empty()) return {};
  const auto joined = [&persons](std::size_t count, std::string Person::*form, bool commas) {
    std::string line = persons.front().*form;
    for (std::size_t i = 1; i < count; ++i)
      line += (commas ? std::string(kCommaJoiner) : persons[i].joiner) + persons[i].*form;
    return line;
  };
  // Every author, initials before surnames alone, the source's joiners before shorter commas.
  for (std::string Person::*form : {&Person::whole, &Person::initialled, &Person::last}) {
    for (const bool commas : {false, true}) {
      const std::string line = joined(persons.size(), form, commas);
      if (fitsInfoLine(line)) return line;
    }
  }
  // Only then are authors left out, as few as may be.
  const std::string more = " " + deviceTextOfUtf8("и др.");
  for (std::size_t count = persons.size() - 1; count > 0; --count) {
    for (std::string Person::*form : {&Person::whole, &Person::initialled, &Person::last}) {
      const std::string line = joined(count, form, false) + more;
      if (fitsInfoLine(line)) return line;
    }
  }
  return fittedLine(persons.front().last);
}

BookCaption captionOf(const BookDescription& description) {
  return {deviceTextOfUtf8(description.title), authorLine(description.authors),
          description.series.empty()
              ? deviceTextOfUtf8(dateNote(description.date, description.modified))
              : seriesLine(deviceTextOfUtf8(description.series),
                           deviceTextOfUtf8(description.seriesNumber))};
}

std::array<std::string, 4> informationLines(const BookCaption& caption) {
  auto [line1, line2] = splitOverTwoLines(caption.title);
  return {line1, line2, fittedLine(caption.author), fittedLine(caption.note)};
}

std::string isoDayOf(std::int64_t secondsSince1970) {
  // Days of years 1970 to 9999 only, which the calendar's arithmetic takes without overflow.
  constexpr std::int64_t kEndOf9999 = 253402300799;
  if (secondsSince1970 < 0 || secondsSince1970 > kEndOf9999) return {};
  const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds(std::chrono::seconds(secondsSince1970))));
  const auto twoDigits = [](unsigned n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  return std::to_string(static_cast<int>(date.year())) + "-" +
         twoDigits(static_cast<unsigned>(date.month())) + "-" +
         twoDigits(static_cast<unsigned>(date.day()));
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
