/*
 * Checks what text, description and progress reports come out of a PDF, and what is said when it
 * cannot be read. Two paths feed the tests: read takes a fixture file through readPdf and records
 * the page reports, while readFromMemory passes bytes built by the test support straight to
 * importPdf, under a name that belongs to no file. The fixtures serve for whole documents and
 * refusals, the hand-made PDFs for single points such as metadata or running heads. The last test
 * covers recognition by content.
 */
#include "tools/readers/pdf/pdf_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/temp_folder.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"

// poppler looks up the fonts a PDF does not embed (the hand-made ones' Helvetica) with
// fontconfig, whose matching loses 288 bytes for good (a leak of fontconfig's own, known
// elsewhere too): LeakSanitizer is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexo {
namespace {

// An empty name gives the folder itself with a closing slash, which the refusal test uses as the
// prefix of the messages it expects.
std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VEXO_SOURCE_DIR) / "tests/fixtures/pdf" / name;
}

struct Read {
  std::string text;  // UTF-8
  tools::BookReading reading;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pagesReported;  // done, of all
};

// The reader reports its progress through the second lambda, which checks the label and keeps each
// pair of counts in order. An ImportError is let through for the refusal test to catch.
Read read(const std::string& name) {
  Read result;
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); },
      tools::ParagraphStyle::None);
  result.reading =
      tools::readPdf({fixture(name), {}}, {}, writer,
                     [&result](std::string_view what, std::uint64_t done, std::uint64_t total) {
                       EXPECT_EQ(what, "reading pages");
                       result.pagesReported.emplace_back(done, total);
                     });
  result.text = common::utf8FromCp1251(text);
  return result;
}

TEST(PdfImport, ReadsAWordProcessorsPdfAsItsText) {
  const struct {
    const char* file;
    const char* title;
    const char* author;
    std::vector<std::string> paragraphs;  // their beginnings, in this order
    std::vector<std::string> absent;      // running heads and page numbers
  } cases[] = {
      {"russian.pdf",
       "Паромщик",
       "Иван Петров",
       {"Глава первая",
        "Утром над рекой стоял туман, и старый паромщик долго не решался отвалить от берега. "
        "Пассажиров было трое: учительница из соседнего села, молчаливый землемер с треногой и "
        "мальчик, которого послали за лекарством для бабушки.",
        "Паромщик кое-как раскурил трубку,", "- Далеко ли едете? - спросил паромщик у мальчика.",
        "Глава вторая", "В городе мальчик быстро нашел аптеку,"},
       {"Повесть", "\n1", "\n2"}},
      {"english.pdf",
       "The Ferry",
       "John Smith",
       {"Chapter One",
        "The ferry left the landing late that morning, because the fog lay so thick on the river "
        "that the old ferryman could not see the opposite bank. There were three passengers: a "
        "schoolteacher, a well-known surveyor with his tripod, and a boy sent to town for his "
        "grandmother's medicine.",
        "The ferryman lit his pipe,", "Chapter Two", "The boy was at a loss."},
       {"Story", "\n1", "\n2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Read pdf = read(c.file);
    EXPECT_EQ(pdf.reading.description.title, c.title);
    // ASSERT rather than EXPECT, because the next line indexes the first author.
    ASSERT_EQ(pdf.reading.description.authors.size(), 1u);
    EXPECT_EQ(pdf.reading.description.authors[0].nickname, c.author);
    EXPECT_EQ(pdf.reading.how, "PDF of 2 pages");
    // Exactly one report for each page, counted from 1 and ending at the total.
    EXPECT_EQ(pdf.pagesReported,
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {2, 2}}));
    EXPECT_EQ(pdf.reading.chapterStarts.size(), 2u);
    // Each search starts where the last match ended, so the paragraphs must come in the listed
    // order. An entry that runs over several printed lines is found only if these were joined with
    // single spaces into one paragraph.
    std::size_t at = 0;
    for (const std::string& paragraph : c.paragraphs) {
      const std::size_t found = pdf.text.find(paragraph, at);
      ASSERT_NE(found, std::string::npos) << paragraph << "\nin\n" << pdf.text;
      // A match in the middle of a paragraph would mean that a break was lost, so the character
      // before it must be '\r' unless the text begins there.
      EXPECT_TRUE(found == 0 || pdf.text[found - 1] == '\r') << paragraph;
      at = found + paragraph.size();
    }
    for (const std::string& furniture : c.absent) {
      EXPECT_EQ(pdf.text.find(furniture), std::string::npos) << furniture << "\nin\n" << pdf.text;
    }
  }
}

TEST(PdfImport, RefusesWhatItCannotReadSayingWhatToDo) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"scan.pdf",
       "scan.pdf holds images of pages, not text: it is a scan without a text layer; add a copy "
       "with its text recognised (OCR, e.g. by ocrmypdf), or the book in another format"},
      {"encrypted.pdf",
       "encrypted.pdf is an encrypted PDF that opens only with its password; save an unprotected "
       "copy of it from a PDF reader, or get the book in another format"},
      {"damaged.pdf",
       "damaged.pdf is a damaged PDF, poppler cannot read it (Couldn't find trailer dictionary); "
       "get a sound copy of it"},
      {"truncated.pdf",
       "truncated.pdf is a damaged PDF, poppler cannot read it (Couldn't find trailer "
       "dictionary); get a sound copy of it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      read(c.file);
      ADD_FAILURE() << "read";
    } catch (const tools::ImportError& error) {
      // The whole message is compared, including poppler's own words in the brackets, so another
      // wording in that library would fail the case.
      EXPECT_EQ(error.what(), fixture("").string() + c.message);
    }
  }
}

struct ReadFromMemory {
  std::string text;  // UTF-8
  tools::PdfImport pdf;
};

ReadFromMemory readFromMemory(const std::string& file) {
  std::string text;
  tools::DeviceTextWriter writer(
      [&text](std::span<const std::uint8_t> piece) { text.append(piece.begin(), piece.end()); },
      tools::ParagraphStyle::None);
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const tools::PdfImport pdf = tools::importPdf(bytes, "book.pdf", writer, nullptr);
  return {common::utf8FromCp1251(text), pdf};
}

// The properties are inserted as they are, so their text must already be escaped for XML. The rdf
// and dc prefixes they use are declared here.
std::string xmpOf(const std::string& properties) {
  return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
         "xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
         "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         properties + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

TEST(PdfImport, NamesTheBookByItsInformationElseItsXmpMetadata) {
  const std::string page = test::pdfContent({{20, 150, 10, "Text."}});
  const struct {
    const char* name;
    // The information dictionary's raw entries, and an XMP packet. Each field is settled by
    // itself: in the last case both give a title and the dictionary's Ice wins, while the author
    // Anna comes from XMP because the dictionary has none.
    std::string info, xmp;
    // A word processor's prefix is cut off, and a title that is just a file name, such as
    // draft.docx, is dropped. The UTF-16 title is the byte order mark FEFF and three letters, 041B
    // 0451 0434, and keeps its ё.
    std::string title;
    std::vector<std::string> authors;
  } cases[] = {
      {"the information dictionary",
       "/Title (Ice) /Author (Anna Ivanova)",
       "",
       "Ice",
       {"Anna Ivanova"}},
      {"authors parted by semicolons",
       "/Author (Anna Ivanova; Ivan Petrov)",
       "",
       "",
       {"Anna Ivanova", "Ivan Petrov"}},
      {"a word processor's name", "/Title (Microsoft Word - Ice)", "", "Ice", {}},
      {"a file's name", "/Title (draft.docx) /Author (Anna)", "", "", {"Anna"}},
      {"UTF-16 in the information", "/Title <FEFF041B04510434>", "", "Лёд", {}},
      {"XMP alone",
       "",
       xmpOf("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Ice &amp; Snow</rdf:li></rdf:Alt>"
             "</dc:title><dc:creator><rdf:Seq><rdf:li>Anna Ivanova</rdf:li><rdf:li>Ivan "
             "Petrov</rdf:li></rdf:Seq></dc:creator>"),
       "Ice & Snow",
       {"Anna Ivanova", "Ivan Petrov"}},
      {"the information first, XMP for what it lacks",
       "/Title (Ice)",
       xmpOf("<dc:title><rdf:Alt><rdf:li>Snow</rdf:li></rdf:Alt></dc:title><dc:creator><rdf:Seq>"
             "<rdf:li>Anna</rdf:li></rdf:Seq></dc:creator>"),
       "Ice",
       {"Anna"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tools::PdfImport pdf = readFromMemory(test::handMadePdf({page}, c.info, c.xmp)).pdf;
    EXPECT_EQ(pdf.description.title, c.title);
    std::vector<std::string> authors;
    for (const tools::AuthorName& author : pdf.description.authors)
      authors.push_back(author.nickname);
    EXPECT_EQ(authors, c.authors);
  }
}

TEST(PdfImport, LeavesOutTheHeadAndPageNumberOfAHandMadePdf) {
  std::vector<std::string> pages;
  // Both pages carry the same head at 185 and their own number at 10, apart from the body at 150
  // and 138. With these gone, "hyphen-" and "ated" close up into hyphenated, and the text runs on
  // over the page break with a space.
  for (const char* number : {"1", "2"}) {
    pages.push_back(test::pdfContent({{70, 185, 8, "The Head"},
                                      {20, 150, 10, "Some hyphen-"},
                                      {20, 138, 10, "ated text"},
                                      {96, 10, 8, number}}));
  }
  const ReadFromMemory read = readFromMemory(test::handMadePdf(pages));
  EXPECT_EQ(read.text, "Some hyphenated text Some hyphenated text");
  EXPECT_EQ(read.pdf.pages, 2);
}

TEST(PdfImport, AFileIsAPdfByItsFirstBytesWhateverItsName) {
  const struct {
    // The signature counts if it starts within the first 1024 bytes: after 1000 spaces it does,
    // while after 1024 it lies just beyond and the file is not taken for a PDF.
    std::string start;
    tools::Recognition recognition;
  } cases[] = {
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", tools::Recognition::Certain},
      {std::string(1000, ' ') + "%PDF-1.4", tools::Recognition::Certain},  // after mail headers
      {std::string(1024, ' ') + "%PDF-1.4", tools::Recognition::No},
      {"%!PS-Adobe-3.0", tools::Recognition::No},
      {"", tools::Recognition::No},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools::recognisePdf(c.start), c.recognition) << c.start.substr(0, 20);
  }
  const test::TempFolder folder;
  const std::filesystem::path misnamed = folder.path() / "book.txt";
  std::filesystem::copy_file(fixture("english.pdf"), misnamed);
  EXPECT_EQ(tools::bookFormatOf(misnamed), tools::BookFormat::Pdf);
  EXPECT_EQ(tools::bookFormatOf(fixture("english.pdf")), tools::BookFormat::Pdf);
}

}  // namespace
}  // namespace vexo
