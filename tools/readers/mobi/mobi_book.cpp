#include "tools/readers/mobi/mobi_book.h"

#include <mobi.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tools/files/import_error.h"
#include "tools/files/input_limits.h"

// libmobi calls xmlCleanupParser as it parses a KF8 book, which libxml2 leaves to the program
// alone, at its end: it frees libxml2's encoding handlers, locks and per-thread state while
// other threads of a batch parse with them. The program's own definition takes the call, and
// libxml2's state lives until the process ends.
extern "C" void xmlCleanupParser() {}

namespace vexo::tools {
namespace {

// calibre's year for "unknown".
constexpr std::string_view kUnknownYear = "0101";
constexpr std::string_view kPdfStart = "%PDF-";

struct CharFreer {
  void operator()(char* text) const { std::free(text); }
};
using LibraryString = std::unique_ptr<char, CharFreer>;

std::string taken(char* text) {
  const LibraryString owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

// What libmobi's failure says of the file.
std::string causeOf(MOBI_RET result) {
  switch (result) {
    case MOBI_DATA_CORRUPT:
    case MOBI_BUFFER_END:
      return "its records are damaged or cut short";
    case MOBI_FILE_UNSUPPORTED:
      return "it is a kind of Mobipocket document libmobi does not read";
    case MOBI_MALLOC_FAILED:
      return "there was not memory enough to unpack it";
    default:
      return "libmobi cannot read it (error " + std::to_string(static_cast<int>(result)) + ")";
  }
}

// "1931-01-15T00:00:00+00:00" is 1931.
std::string yearOf(const std::string& date) {
  if (date.size() < 4) return {};
  for (std::size_t i = 0; i < 4; ++i) {
    if (date[i] < '0' || date[i] > '9') return {};
  }
  const std::string year = date.substr(0, 4);
  return year == kUnknownYear ? std::string() : year;
}

// calibre writes the day of the conversion as the publication date of a book that gives none;
// the database's creation time is that day too.
bool isConversionDay(std::string_view date, std::uint32_t created) {
  const std::tm* time = mobi_pdbtime_to_time(created);
  if (!time) return false;
  char day[48];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", time->tm_year + 1900, time->tm_mon + 1,
                time->tm_mday);
  return date.starts_with(day);
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Older writers put every author in one record: "Mary Shelley & Percy Shelley", "A; B".
void addAuthors(std::string_view creators, std::vector<AuthorName>& authors) {
  while (!creators.empty()) {
    std::size_t end = creators.size(), next = creators.size();
    for (const std::string_view separator : {std::string_view(" & "), std::string_view(";")}) {
      const std::size_t at = creators.find(separator);
      if (at < end) {
        end = at;
        next = at + separator.size();
      }
    }
    AuthorName author;
    // The name comes whole: shown as it is written.
    author.nickname = trimmed(creators.substr(0, end));
    if (!author.nickname.empty()) authors.push_back(std::move(author));
    creators.remove_prefix(next);
  }
}

}  // namespace

struct MobiBook::Loaded {
  MOBIData* data = nullptr;
  MOBIRawml* rawml = nullptr;
  ~Loaded() {
    if (rawml) mobi_free_rawml(rawml);
    if (data) mobi_free(data);
  }
};

MobiBook::MobiBook(const std::filesystem::path& path, const std::string& name)
    : name_(name), loaded_(std::make_unique<Loaded>()) {
  const auto fail = [this](const std::string& what) { throw ImportError(name_ + " " + what); };
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) fail("cannot be read: " + error.message());
  if (size > kMaxMobiFileSize) {
    fail("is " + mebibytes(size) + ", more than the " + mebibytes(kMaxMobiFileSize) +
         " a Mobipocket book may have; convert it to EPUB first (calibre's ebook-convert)");
  }
  loaded_->data = mobi_init();
  if (!loaded_->data) fail("cannot be read: there was not memory enough");
  MOBIData* data = loaded_->data;
  const MOBI_RET load = mobi_load_filename(data, path.c_str());
  if (load != MOBI_SUCCESS) fail("is a damaged Mobipocket book: " + causeOf(load));
  if (mobi_is_encrypted(data)) {
    fail(
        "is encrypted (DRM): its text can be read only by the Kindle software it was sold "
        "for, so it cannot be added; add a copy of the book without DRM instead");
  }
  if (!mobi_exists_mobiheader(data)) {
    if (data->ph && std::string_view(data->ph->type) == "BOOK" &&
        std::string_view(data->ph->creator) == "MOBI")
      fail("is a damaged Mobipocket book: its first record holds no MOBI header");
    kind_ = MobiKind::PalmDoc;
  } else if (mobi_is_replica(data)) {
    kind_ = MobiKind::PrintReplica;
    return;
  } else {
    kind_ = mobi_is_kf8(data) ? MobiKind::Kf8 : MobiKind::Mobi;
  }
  const std::size_t textSize = mobi_get_text_maxsize(data);
  if (textSize > kMaxMobiTextSize) {
    fail("would unpack its text to " + mebibytes(textSize) + ", more than the " +
         mebibytes(kMaxMobiTextSize) + " a book may have");
  }
  // An older book's markup is taken as it is stored: libmobi's rebuilding of it would hold the
  // text three times over.
  if (kind_ != MobiKind::Kf8) return;
  loaded_->rawml = mobi_init_rawml(data);
  if (!loaded_->rawml) fail("cannot be read: there was not memory enough");
  const MOBI_RET parse = mobi_parse_rawml_opt(loaded_->rawml, data, false, false, true);
  if (parse == MOBI_FILE_ENCRYPTED) {
    fail(
        "is encrypted (DRM): its text can be read only by the Kindle software it was sold "
        "for, so it cannot be added; add a copy of the book without DRM instead");
  }
  if (parse != MOBI_SUCCESS) fail("is a damaged Mobipocket book: " + causeOf(parse));
}

MobiBook::~MobiBook() = default;

BookDescription MobiBook::description() const {
  const MOBIData* data = loaded_->data;
  BookDescription description;
  if (kind_ == MobiKind::PalmDoc) return description;
  description.title = trimmed(taken(mobi_meta_get_title(data)));
  for (const MOBIExthHeader* record = data->eh; record; record = record->next) {
    if (record->tag != EXTH_AUTHOR) continue;
    addAuthors(taken(mobi_decode_exthstring(data, static_cast<const unsigned char*>(record->data),
                                            record->size)),
               description.authors);
  }
  const std::string published = taken(mobi_meta_get_publishdate(data));
  if (!data->ph || !isConversionDay(published, data->ph->ctime))
    description.date = yearOf(published);
  return description;
}

std::vector<MobiMarkupView> MobiBook::markup() const {
  std::vector<MobiMarkupView> documents;
  for (const MOBIPart* part = loaded_->rawml->markup; part; part = part->next) {
    if (part->type != T_HTML) continue;
    char path[32];
    std::snprintf(path, sizeof path, "part%05zu.html", part->uid);
    documents.push_back({path, {reinterpret_cast<const char*>(part->data), part->size}});
  }
  return documents;
}

std::string MobiBook::text() const {
  const MOBIData* data = loaded_->data;
  std::string text(mobi_get_text_maxsize(data), '\0');
  std::size_t size = text.size();
  const MOBI_RET result = mobi_get_rawml(data, text.data(), &size);
  if (result != MOBI_SUCCESS) {
    throw ImportError(name_ + " is a damaged Mobipocket book: " + causeOf(result));
  }
  text.resize(size);
  return text;
}

bool MobiBook::inCp1252() const {
  const MOBIMobiHeader* header = loaded_->data->mh;
  return header && header->text_encoding && *header->text_encoding == MOBI_CP1252;
}

std::string MobiBook::pdf() const {
  for (const MOBIPdbRecord* record = loaded_->data->rec; record; record = record->next) {
    const std::string_view bytes(reinterpret_cast<const char*>(record->data), record->size);
    if (bytes.starts_with(kPdfStart)) return std::string(bytes);
  }
  throw ImportError(name_ + " is a damaged Print Replica book: it holds no PDF");
}

}  // namespace vexo::tools
