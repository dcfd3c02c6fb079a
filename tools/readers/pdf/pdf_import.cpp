#include "tools/readers/pdf/pdf_import.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "tools/files/import_error.h"
#include "tools/readers/pdf/page_furniture.h"
#include "tools/readers/pdf/pdf_lines.h"
#include "tools/readers/pdf/pdf_paragraphs.h"

namespace vexo::tools {
namespace {

constexpr std::size_t kSniffSize = 1024;

// poppler's complaints, kept for the message when it cannot read a file: the first says what is
// wrong. poppler reports through one function for the whole process, so readings take turns.
struct PopplerErrors {
  std::mutex turn;
  std::string first;
};

PopplerErrors& popplerErrors() {
  static PopplerErrors errors;
  return errors;
}

void keepPopplerError(const std::string& message, void* closure) {
  std::string& first = static_cast<PopplerErrors*>(closure)->first;
  constexpr std::string_view kPrefix = "error: ";
  if (first.empty())
    first = message.starts_with(kPrefix) ? message.substr(kPrefix.size()) : message;
}

std::string utf8Of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  std::string utf8(bytes.begin(), bytes.end());
  while (!utf8.empty() && utf8.back() == '\0') utf8.pop_back();
  return utf8;
}

std::u32string charactersOf(const poppler::ustring& text) {
  return common::decodeUtf8(utf8Of(text))
      .value_or(std::u32string(1, common::kReplacementCharacter));
}

std::string trimmed(std::string text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Word processors that name a PDF after its file ("Microsoft Word - draft.docx") say nothing of
// the book.
std::string bookTitle(std::string title) {
  constexpr std::string_view kWordPrefix = "Microsoft Word - ";
  if (title.starts_with(kWordPrefix)) title.erase(0, kWordPrefix.size());
  const std::string lower = common::asciiLowered(title);
  for (const std::string_view ending :
       {".doc", ".docx", ".odt", ".rtf", ".pdf", ".tex", ".dvi", ".txt", ".indd", ".ps"}) {
    if (lower.ends_with(ending)) return "";
  }
  return trimmed(title);
}

std::string xmlUnescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, character] :
         {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'}, std::pair{"&gt;", '>'},
          std::pair{"&quot;", '"'}, std::pair{"&apos;", '\''}}) {
      if (text.substr(i).starts_with(entity)) {
        plain += character;
        i += std::string_view(entity).size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) plain += text[i];
  }
  return plain;
}

// The texts of the rdf:li items of an XMP property ("dc:title", "dc:creator").
std::vector<std::string> xmpItems(const std::string& xmp, const std::string& property) {
  std::vector<std::string> items;
  const std::size_t open = xmp.find("<" + property);
  if (open == std::string::npos) return items;
  const std::size_t close = xmp.find("</" + property, open);
  if (close == std::string::npos) return items;
  std::size_t at = open;
  while (true) {
    const std::size_t item = xmp.find("<rdf:li", at);
    if (item == std::string::npos || item > close) break;
    const std::size_t start = xmp.find('>', item);
    const std::size_t end = xmp.find("</rdf:li>", item);
    if (start == std::string::npos || end == std::string::npos || end > close) break;
    if (start < end && xmp[start - 1] != '/') {
      const std::string text =
          trimmed(xmlUnescaped(std::string_view(xmp).substr(start + 1, end - start - 1)));
      if (!text.empty()) items.push_back(text);
    }
    at = end;
  }
  return items;
}

// One author per name the document gives, whole, as it writes them.
std::vector<AuthorName> authorsOf(const std::string& names) {
  std::vector<AuthorName> authors;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    AuthorName author;
    author.nickname = trimmed(names.substr(start, end - start));
    if (!author.nickname.empty()) authors.push_back(std::move(author));
    start = end + 1;
  }
  return authors;
}

BookDescription pdfDescription(const poppler::document& document) {
  BookDescription description;
  description.title = bookTitle(utf8Of(document.info_key("Title")));
  description.authors = authorsOf(utf8Of(document.info_key("Author")));
  if (!description.title.empty() && !description.authors.empty()) return description;
  const std::string xmp = utf8Of(document.metadata());
  if (description.title.empty()) {
    const std::vector<std::string> titles = xmpItems(xmp, "dc:title");
    if (!titles.empty()) description.title = bookTitle(titles.front());
  }
  if (description.authors.empty()) {
    for (const std::string& creator : xmpItems(xmp, "dc:creator")) {
      for (AuthorName& author : authorsOf(creator)) description.authors.push_back(author);
    }
  }
  return description;
}

std::vector<PdfWord> wordsOf(const poppler::page& page) {
  std::vector<PdfWord> words;
  for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
    // Text set sideways runs along a margin: a stamp, not the book.
    if (box.rotation() != 0) continue;
    const poppler::rectf bounds = box.bbox();
    words.push_back({charactersOf(box.text()), bounds.left(), bounds.top(), bounds.right(),
                     bounds.bottom(), box.has_font_info() ? box.get_font_size() : 0,
                     box.has_space_after()});
  }
  return words;
}

bool holdsLetter(const std::vector<PdfWord>& words) {
  for (const PdfWord& word : words) {
    for (const char32_t c : word.text) {
      if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c >= 0xC0) return true;
    }
  }
  return false;
}

using LoadedDocument = std::unique_ptr<poppler::document>;

PdfImport importDocument(const std::function<LoadedDocument()>& load, const std::string& name,
                         DeviceTextWriter& writer, const ProgressCallback& progress) {
  PopplerErrors& errors = popplerErrors();
  const std::lock_guard<std::mutex> turn(errors.turn);
  errors.first.clear();
  poppler::set_debug_error_function(keepPopplerError, &errors);
  const LoadedDocument document = load();
  if (!document) {
    throw ImportError(name + " is a damaged PDF, poppler cannot read it" +
                      (errors.first.empty() ? "" : " (" + errors.first + ")") +
                      "; get a sound copy of it");
  }
  if (document->is_locked()) {
    throw ImportError(
        name +
        " is an encrypted PDF that opens only with its password; save an "
        "unprotected copy of it from a PDF reader, or get the book in another format");
  }
  PdfImport result{pdfDescription(*document), document->pages()};
  if (result.pages <= 0) {
    throw ImportError(name + " is a damaged PDF: it holds no pages" +
                      (errors.first.empty() ? "" : " (" + errors.first + ")") +
                      "; get a sound copy of it");
  }
  PdfParagraphs paragraphs(writer);
  PageFurniture furniture([&paragraphs](PdfPage page) { paragraphs.addPage(page); });
  bool text = false;
  for (int index = 0; index < result.pages; ++index) {
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    if (page) {
      const std::vector<PdfWord> words = wordsOf(*page);
      text = text || holdsLetter(words);
      const poppler::rectf box = page->page_rect();
      PdfPage lines{box.width(), box.height(), linesOf(words)};
      paragraphs.noteCompounds(lines);
      furniture.add(std::move(lines));
    }
    if (progress)
      progress("reading pages", static_cast<std::uint64_t>(index) + 1,
               static_cast<std::uint64_t>(result.pages));
  }
  if (!text) {
    throw ImportError(name +
                      " holds images of pages, not text: it is a scan without a text layer; add "
                      "a copy with its text recognised (OCR, e.g. by ocrmypdf), or the book in "
                      "another format");
  }
  furniture.finish();
  paragraphs.finish();
  writer.finish();
  return result;
}

}  // namespace

PdfImport importPdf(std::span<const std::uint8_t> file, const std::string& name,
                    DeviceTextWriter& writer, const ProgressCallback& progress) {
  if (file.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw ImportError(name + " is larger than 2 GiB, more than poppler reads from memory");
  return importDocument(
      [file]() {
        return LoadedDocument(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size())));
      },
      name, writer, progress);
}

BookReading readPdf(const BookFile& book, const ReaderOptions&, DeviceTextWriter& writer,
                    const ProgressCallback& progress) {
  const std::string name = book.path.string();
  const PdfImport pdf =
      importDocument([&name]() { return LoadedDocument(poppler::document::load_from_file(name)); },
                     name, writer, progress);
  BookReading reading;
  reading.description = pdf.description;
  reading.chapterStarts = writer.chapterStarts();
  reading.how = "PDF of " + std::to_string(pdf.pages) + (pdf.pages == 1 ? " page" : " pages");
  return reading;
}

Recognition recognisePdf(std::string_view start) {
  return start.substr(0, kSniffSize).find("%PDF-") != std::string_view::npos ? Recognition::Certain
                                                                             : Recognition::No;
}

}  // namespace vexo::tools
