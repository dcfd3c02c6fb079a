#include "tools/book_import.h"

#include <gtest/gtest.h>

#include <string>

#include "support/epub_writer.h"
#include "support/temp_folder.h"
#include "support/text_encodings.h"

namespace vexo {
namespace {

TEST(BookImport, TheFormatIsToldByTheNameElseByTheFirstBytes) {
  test::TempFolder folder;
  test::writeEpub(folder / "epub", {{"META-INF/container.xml", "<container/>"}});
  test::writeEpub(folder / "book.epub", {});
  test::writeEpub(folder / "renamed.zip", {});
  const std::filesystem::path zip = folder / "zip";
  {
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const std::string kBook = "<FictionBook/>";
    zip_file_add(archive, "book.fb2", zip_source_buffer(archive, kBook.data(), kBook.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
  }
  const struct {
    std::string name;
    std::string contents;  // written unless the file is there
    tools::BookFormat format;
  } cases[] = {
      {"a.txt", "Текст", tools::BookFormat::PlainText},
      {"a.FB2", "", tools::BookFormat::Fb2},
      {"a.fb2.zip", "", tools::BookFormat::ZippedFb2},
      {"a.Epub", "", tools::BookFormat::Epub},
      {"a.html", "", tools::BookFormat::Html},
      {"a.HTM", "", tools::BookFormat::Html},
      {"a.xhtml", "", tools::BookFormat::Html},
      {"epub", "", tools::BookFormat::Epub},
      {"renamed.zip", "", tools::BookFormat::Epub},
      {"zip", "", tools::BookFormat::ZippedFb2},
      {"fb2", "<?xml version=\"1.0\"?>\n<FictionBook>", tools::BookFormat::Fb2},
      {"html", "\n<!DOCTYPE html>\n<html><body>", tools::BookFormat::Html},
      {"xhtml", "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">",
       tools::BookFormat::Html},
      {"bom-html", "\xEF\xBB\xBF<HTML><BODY>", tools::BookFormat::Html},
      {"mentions-html", "A text about <html> tags", tools::BookFormat::PlainText},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = folder / c.name;
    if (!std::filesystem::exists(path)) test::writeBytes(path, test::bytesOf(c.contents));
    EXPECT_EQ(tools::bookFormatOf(path), c.format) << c.name;
  }
}

}  // namespace
}  // namespace vexo
