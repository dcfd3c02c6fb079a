/*
 * Feeds small FB2 documents to the importer and compares what comes out with text written by hand.
 * Most tests go through parsed(), which runs importFb2 over bytes in memory and gathers the device
 * text, the book description and the note count; failure() wraps it and turns a refusal into its
 * message. The tests on zip archives instead write real files into a temporary folder and go
 * through importBook. The shared constants kDeclaration, kOpen and kBody join in that order into
 * one complete book, and kBodyText is the text expected of it on both routes. Device text is in
 * code page 1251, while these literals are UTF-8, so one side is converted before each comparison
 * of Cyrillic text.
 */
#include "tools/readers/fb2/fb2_import.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "common/little_endian.h"
#include "tests/support/cp1251_literal.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_encodings.h"
#include "tools/book_import.h"
#include "tools/files/import_error.h"

namespace vexo {
namespace {

// What one import yields. The text is in code page 1251, but the description's strings are UTF-8
// and compare directly with the literals here.
struct Parsed {
  std::string text;  // device text
  tools::BookDescription description;
  std::uint64_t notes = 0;
};

// Imports a document held in memory. The writer hands its output to the lambda piece by piece, and
// each piece is appended to result.text, so result has to be declared before the writer that
// refers to it. An ImportError is not caught here: it fails a test that expected a book, or
// reaches failure().
Parsed parsed(const std::string& document,
              tools::ParagraphStyle paragraphs = tools::ParagraphStyle::None) {
  Parsed result;
  tools::DeviceTextWriter writer(
      [&result](std::span<const std::uint8_t> bytes) {
        result.text.append(bytes.begin(), bytes.end());
      },
      paragraphs);
  const std::vector<std::uint8_t> bytes = test::bytesOf(document);
  tools::MemorySource source(bytes);
  // The name given here is what error messages start with; the refusal tests check for it.
  const tools::Fb2Import imported =
      tools::importFb2(source, "book.fb2", bytes.size(), writer, nullptr);
  result.description = imported.description;
  result.notes = imported.notes;
  return result;
}

// The message of the ImportError that parsing raises, or "" when it raises none.
std::string failure(const std::string& document) {
  // Only ImportError counts as a refusal. Another exception type escapes and fails the test rather
  // than passing for a message.
  try {
    parsed(document);
  } catch (const tools::ImportError& error) {
    return error.what();
  }
  return "";
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Leaves the root element open, so whatever is appended must end with </FictionBook>. It also
// binds the prefix l, without which l:href in the links would be undeclared.
const std::string kOpen =
    "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
    "xmlns:l=\"http://www.w3.org/1999/xlink\">";

// A small book of our own with every kind of block.
const std::string kBody = R"(
<description>
 <title-info>
  <genre>prose</genre>
  <author><first-name>Анна</first-name><middle-name>Петровна</middle-name><last-name>Снегирёва</last-name></author>
  <author><first-name>Илья</first-name><last-name>Ветров</last-name></author>
  <book-title>Зимовка на мысе Тихом</book-title>
  <annotation><p>Не текст книги.</p></annotation>
  <date>2019</date>
  <sequence name="Северные истории" number="2"/>
 </title-info>
 <src-title-info><author><last-name>Другой</last-name></author><book-title>Иное</book-title></src-title-info>
 <document-info><author><nickname>верстальщик</nickname></author></document-info>
</description>
<body>
 <title><p>Зимовка</p><p>на мысе Тихом</p></title>
 <epigraph><p>Холод — не беда,</p><p>была бы печь.</p><text-author>Пословица</text-author></epigraph>
 <section>
  <title><p>Глава первая</p></title>
  <p>Пароход <emphasis>«Ветлуга»</emphasis> стоял<a l:href="#n1" type="note">[1]</a> у <strong>мыса</strong>.</p>
  <p>Вера   сошла
     на <a l:href="http://example.org">берег</a>…</p>
  <subtitle>* * *</subtitle>
  <poem>
   <title><p>Песня</p></title>
   <stanza><v>Ветер с моря,</v><v>лед у скал.</v></stanza>
   <stanza><v>Кто-то ждал.</v></stanza>
   <text-author>Смотритель</text-author>
   <date>1961</date>
  </poem>
  <section>
   <title><p>Часть вторая</p></title>
   <p>Вложенная.</p>
   <cite><p>Цитата.</p><text-author>Кто-то</text-author></cite>
   <empty-line/>
   <p>После пустой строки.</p>
   <table><tr><th>Срок</th><td>Ноль</td></tr></table>
  </section>
 </section>
 <section><p>Второй раздел.</p><image l:href="#pic"/></section>
</body>
<body name="notes"><section id="n1"><p>Примечание, которого нет в тексте.</p></section></body>
<binary id="pic" content-type="image/png">iVBORw0KGgo=</binary>
</FictionBook>
)";

// A single \r ends a line and \r\r leaves an empty line between blocks. Runs of spaces and line
// breaks in the source shrink to one space, the long dash becomes "-", angle quotes become
// straight ones and the ellipsis becomes three dots. The annotation, the image and the binary
// leave no trace. The notes body has no title in kBody, so the heading before "[1]" is supplied by
// the import.
const std::string kBodyText =
    "Зимовка\rна мысе Тихом\r\r"
    "Холод - не беда,\rбыла бы печь.\rПословица\r\r"
    "Глава первая\r\r"
    "Пароход \"Ветлуга\" стоял[1] у мыса.\rВера сошла на берег...\r\r* * *\r\r"
    "Песня\r\rВетер с моря,\rлед у скал.\r\rКто-то ждал.\r\rСмотритель\r1961\r\r"
    "Часть вторая\r\rВложенная.\r\rЦитата.\rКто-то\r\rПосле пустой строки.\rСрок Ноль\r\r"
    "Второй раздел.\r\r"
    "Примечания\r\r"
    "[1] Примечание, которого нет в тексте.";

TEST(Fb2Import, BlocksBecomeParagraphsSetApartByEmptyLines) {
  const Parsed book = parsed(kDeclaration + kOpen + kBody);
  EXPECT_EQ(common::utf8FromCp1251(book.text), kBodyText);
}

TEST(Fb2Import, NotesFollowTheTextEachWithItsMarker) {
  const std::string book = kDeclaration + kOpen + R"(
<description><title-info><book-title>Льды</book-title></title-info></description>
<body>
 <section>
  <p>Первая<a l:href="#n1" type="note">1</a>, вторая<a l:href="#n2" type="note"><sup>2</sup></a>,
     третья<a l:href="#n3">3</a> и звездочка<a l:href="#c1" type="note">*</a>.</p>
  <p><a l:href="#ch2">4</a> в начале абзаца и <a l:href="#n1" type="note">примечание первое</a>.</p>
  <p>См. <a l:href="#n4">ссылку длиннее любого номера: она ведет к четвертому примечанию книги</a>.</p>
 </section>
</body>
<body name="notes">
 <title><p>Примечания</p></title>
 <section id="n1"><title><p>1</p></title><p>Первое примечание.</p></section>
 <section id="n2"><p>Второе,</p><p>в два абзаца.</p></section>
 <section id="n3"><p>3. Третье, со своим номером.</p></section>
 <section id="n4"><title><p>Примечание без ссылки</p></title><p>Четвертое.</p></section>
</body>
<body name="comments">
 <title><p>Комментарии</p></title>
 <section id="c1"><p>Комментарий.</p></section>
</body>
</FictionBook>)";
  const Parsed parsedBook = parsed(book);
  // Short links to notes become bracketed markers, with or without type="note" and even inside
  // <sup>. The "4" stays plain because #ch2 is no note, and links worded as text stay text. In the
  // notes, the title "1" of n1 gives way to "[1]", n3 keeps its own "3." without a second marker,
  // and n4, never cited by a marker, keeps its title instead. The heading of the second notes body
  // is left out, so its comment follows directly.
  EXPECT_EQ(common::utf8FromCp1251(parsedBook.text),
            "Первая[1], вторая[2], третья[3] и звездочка[*].\r"
            "4 в начале абзаца и примечание первое.\r"
            "См. ссылку длиннее любого номера: она ведет к четвертому примечанию книги.\r\r"
            "Примечания\r\r"
            "[1] Первое примечание.\r"
            "[2] Второе,\rв два абзаца.\r"
            "3. Третье, со своим номером.\r"
            "Примечание без ссылки\rЧетвертое.\r"
            "[*] Комментарий.");
  // Four sections in the notes body and one in the comments body; the second link to n1 does not
  // count it again.
  EXPECT_EQ(parsedBook.notes, 5u);
}

TEST(Fb2Import, TheTitleInfoDescribesTheBook) {
  const tools::BookDescription description = parsed(kDeclaration + kOpen + kBody).description;
  EXPECT_EQ(description.title, "Зимовка на мысе Тихом");
  // Exactly two also proves that the authors in src-title-info and document-info are not mixed in.
  // It is an ASSERT because the lines below index the vector.
  ASSERT_EQ(description.authors.size(), 2u);
  EXPECT_EQ(description.authors[0].firstName, "Анна");
  EXPECT_EQ(description.authors[0].middleName, "Петровна");
  EXPECT_EQ(description.authors[0].lastName, "Снегирёва");
  EXPECT_EQ(description.authors[1].lastName, "Ветров");
  EXPECT_EQ(description.series, "Северные истории");
  EXPECT_EQ(description.seriesNumber, "2");
  // The year from title-info, not the 1961 that stands under the poem in the body.
  EXPECT_EQ(description.date, "2019");
}

TEST(Fb2Import, ReadsEveryDeclaredEncoding) {
  // The markup is ASCII and has the same bytes in both encodings; only the Russian letters differ
  // from utf8Body. An ASCII declaration can therefore be put before either one.
  const std::string cp1251Body = test::cp1251(
      "<FictionBook><description><title-info><book-title>Ёлка</book-title></title-info></"
      "description>"
      "<body><p>Привет, мир!</p></body></FictionBook>");
  const std::string utf8Body =
      "<FictionBook><description><title-info><book-title>Ёлка</book-title></title-info></"
      "description>"
      "<body><p>Привет, мир!</p></body></FictionBook>";
  // A document without an encoding declaration is UTF-8 by the XML standard, which covers the
  // second and third cases. Every case must give the same text and title.
  const struct {
    const char* name;
    std::string document;
  } cases[] = {
      {"UTF-8 declared", kDeclaration + utf8Body},
      {"nothing declared", utf8Body},
      {"a declaration without encoding", "<?xml version=\"1.0\"?>" + utf8Body},
      {"a byte order mark", "\xEF\xBB\xBF" + kDeclaration + utf8Body},
      {"windows-1251 declared", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + cp1251Body},
      {"windows-1251 in capitals, single quotes",
       "<?xml version='1.0' encoding='WINDOWS-1251'?>" + cp1251Body},
  };
  for (const auto& c : cases) {
    const Parsed book = parsed(c.document);
    EXPECT_EQ(common::utf8FromCp1251(book.text), "Привет, мир!") << c.name;
    EXPECT_EQ(book.description.title, "Ёлка") << c.name;
  }
}

TEST(Fb2Import, RefusesWhatIsNoWellFormedBook) {
  // Each message is a fragment that the error must contain. The undeclared 1251 bytes fail because
  // they are read as UTF-8: the word starts with CF F0, and F0 cannot continue the sequence that
  // CF opens. In the entity case a is 16 characters and each later entity repeats the one before
  // ten times, so a single &h; would stand for 160 million characters.
  const struct {
    const char* name;
    std::string document;
    std::string message;
  } cases[] = {
      {"mismatched tags", kDeclaration + "<FictionBook><body><p>a</section></body></FictionBook>",
       "is not well-formed XML (line 2: Opening and ending tag mismatch"},
      {"cut off", kDeclaration + kOpen + kBody.substr(0, kBody.size() / 2),
       "is not well-formed XML"},
      {"code page 1251 bytes declared as nothing",
       test::cp1251("<FictionBook><body><p>Привет</p></body></FictionBook>"),
       "is not well-formed XML"},
      {"another root", kDeclaration + "<html><body><p>a</p></body></html>",
       "its root element is <html>"},
      {"empty", "", "book.fb2"},
      {"nested too deep",
       kDeclaration + "<FictionBook><body>" +
           [] {
             // The 300 sections are never closed, so the depth limit has to trip while they are
             // being opened; otherwise </body> would give a tag mismatch and a different message.
             std::string sections;
             for (int i = 0; i < 300; ++i) sections += "<section>";
             return sections;
           }() +
           "</body></FictionBook>",
       "nests elements more than 128 deep"},
      {"entities that multiply",
       kDeclaration + "<!DOCTYPE FictionBook [<!ENTITY a \"aaaaaaaaaaaaaaaa\"><!ENTITY b "
                      "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
                      "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f "
                      "\"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                      "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h "
                      "\"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                      "<FictionBook><body><p a=\"&h;\">&h;&h;&h;&h;</p></body></FictionBook>",
       "is not well-formed XML"},
      {"more attributes than any book",
       kDeclaration + "<FictionBook><body><p" +
           [] {
             std::string attributes;
             // Each name is different, since a repeated attribute is an XML error of its own and
             // would bring another message than the one about the limit.
             for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"x\"";
             return attributes;
           }() +
           ">a</p></body></FictionBook>",
       "has an element with more than 1024 attributes"},
  };
  for (const auto& c : cases) {
    const std::string message = failure(c.document);
    // When a document is wrongly accepted, failure() returns "", nothing is found in it and the
    // case fails here.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the message begins with the file name.
    EXPECT_EQ(message.rfind("book.fb2", 0), 0u) << c.name << ": " << message;
  }
}

// Verse lines and a title's lines are kept as lines, however paragraphs are shown.
TEST(Fb2Import, VerseAndTitlesKeepTheirLinesWhereParagraphsShow) {
  const std::string book = kDeclaration + kOpen +
                           "<body><section><title><p>Глава 1</p><p>Весна</p></title>"
                           "<p>Проза.</p><p>Еще.</p><poem><stanza>"
                           "<v>Мороз и солнце;</v><v>день чудесный!</v></stanza></poem>"
                           "</section></body></FictionBook>";
  // The first paragraph after a title gets no indent; the second gets three spaces here and an
  // empty line before it under Blank. The title's two lines and the two verse lines are parted by
  // a single \r in both styles.
  EXPECT_EQ(parsed(book, tools::ParagraphStyle::Indent).text,
            test::cp1251("Глава 1\rВесна\r\rПроза.\r   Еще.\r\rМороз и солнце;\rдень чудесный!"));
  EXPECT_EQ(parsed(book, tools::ParagraphStyle::Blank).text,
            test::cp1251("Глава 1\rВесна\r\rПроза.\r\rЕще.\r\rМороз и солнце;\rдень чудесный!"));
}

TEST(Fb2Import, TextNodesOfAnyLengthPass) {
  // A cover image past the 10 MB that libxml2 allows a text node of the trees it builds.
  const std::string cover(12u << 20, 'Q');
  // If the long node were refused, parsed() would throw and fail the test. The text must also hold
  // nothing of the cover.
  const Parsed book = parsed(
      kDeclaration + kOpen + "<body><p>Первая строка.</p><p>Вторая.</p></body>" +
      "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">" + cover + "</binary></FictionBook>");
  EXPECT_EQ(book.text, test::cp1251("Первая строка.\rВторая."));
}

TEST(Fb2Import, EntitiesOfTheDocumentAreLeftOut) {
  const Parsed book = parsed(kDeclaration +
                             "<!DOCTYPE FictionBook [<!ENTITY x \"hello\"><!ENTITY y "
                             "\"<p>para</p>\">]><FictionBook><description><title-info>"
                             "<book-title>T&x;</book-title></title-info></description><body>"
                             "<p>a&x;b&x;c &amp; &#1046;</p>&y;</body></FictionBook>");
  // References to entities declared in the document vanish, so "a&x;b&x;c" becomes "abc", and &y;
  // adds no paragraph. The predefined &amp; and the character reference &#1046; are still
  // resolved.
  EXPECT_EQ(book.text, test::cp1251("abc & Ж"));
  EXPECT_EQ(book.description.title, "T");
}

TEST(Fb2Import, NeverReadsExternalEntities) {
  test::TempFolder folder;
  const std::filesystem::path secret = folder / "secret.txt";
  // The file really exists and holds a known word, so an import that followed the entity would
  // show it.
  test::writeBytes(secret, test::bytesOf("SECRET"));
  const std::string document = kDeclaration + "<!DOCTYPE FictionBook [<!ENTITY x SYSTEM \"file://" +
                               secret.string() +
                               "\">]><FictionBook><body><p>a&x;b</p></body></FictionBook>";
  const std::string message = failure(document);
  // Both outcomes are allowed, refusing the document or importing it without the entity. Either
  // way the file's contents must appear neither in the text nor in the error message.
  if (message.empty()) {
    EXPECT_EQ(parsed(document).text.find("SECRET"), std::string::npos);
  } else {
    EXPECT_EQ(message.find("SECRET"), std::string::npos) << message;
  }
}

// Builds zip archives on disk and imports them by path. GoogleTest makes a new fixture for each
// test, so archives of one test are not seen by another.
class ZippedFb2 : public ::testing::Test {
 protected:
  // An archive made with libzip of the named entries.
  std::filesystem::path zipOf(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::filesystem::path path = folder / name;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (const auto& [entry, contents] : entries) {
      // The last argument 0 leaves the buffer with the caller, and libzip does not copy it. The
      // data is read only in zip_close, so the strings must live until then; binding entries by
      // reference keeps them the caller's own, not copies that end with each pass.
      zip_source_t* source = zip_source_buffer(archive, contents.data(), contents.size(), 0);
      EXPECT_GE(zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // This is where the entries are packed and the file is written; before it there is no finished
    // archive to read.
    EXPECT_EQ(zip_close(archive), 0);
    return path;
  }

  // The device text of a book file, or the message of the ImportError it raised.
  std::string imported(const std::filesystem::path& path) {
    try {
      tools::ReaderOptions options;
      // The same style that parsed() uses by default, so kBodyText serves both routes.
      options.paragraphs = tools::ParagraphStyle::None;
      tools::importBook(path, options, folder / "text", nullptr);
      const std::vector<std::uint8_t> text = test::readBytes(folder / "text");
      return common::utf8FromCp1251(std::string(text.begin(), text.end()));
    } catch (const tools::ImportError& error) {
      // The prefix tells a refusal from imported text, as both come back as a string.
      return std::string("error: ") + error.what();
    }
  }

  // Sets the uncompressed size of the archive's only entry in both its headers.
  static void declareUnpackedSize(const std::filesystem::path& path, std::uint32_t size) {
    std::vector<std::uint8_t> bytes = test::readBytes(path);
    const auto put = [&bytes, size](std::size_t at) { common::storeLe32(bytes.data() + at, size); };
    // Looks for the four-byte signatures that open zip records. Testing at + 4 against the size,
    // rather than subtracting from it, keeps a file shorter than four bytes from wrapping around.
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
      if (bytes[at] != 'P' || bytes[at + 1] != 'K') continue;
      // The uncompressed size is a little-endian 32-bit field, 22 bytes into a local header and 24
      // bytes into a central directory record. Both are changed so that they agree.
      if (bytes[at + 2] == 3 && bytes[at + 3] == 4) put(at + 22);  // local header
      if (bytes[at + 2] == 1 && bytes[at + 3] == 2) put(at + 24);  // central directory
    }
    test::writeBytes(path, bytes);
  }

  // Holds the archives and the file "text", to which imported() writes its output.
  test::TempFolder folder;
  const std::string book = kDeclaration + kOpen + kBody;
};

TEST_F(ZippedFb2, ReadsTheOneBookInside) {
  // The entry's name is Cyrillic, which is why zipOf marks names as UTF-8.
  EXPECT_EQ(imported(zipOf("book.fb2.zip", {{"Зимовка.fb2", book}})), kBodyText);
  // Folders and other files around it do not matter; neither does the archive's name.
  EXPECT_EQ(imported(zipOf("archive.zip",
                           {{"books/", ""}, {"readme.txt", "hello"}, {"books/b.FB2", book}})),
            kBodyText);
}

TEST_F(ZippedFb2, RefusesBrokenArchivesAndZipBombs) {
  std::vector<std::uint8_t> damaged = test::readBytes(zipOf("damaged.fb2.zip", {{"b.fb2", book}}));
  // A local header takes 30 bytes and the name b.fb2 five more, so without extra fields the data
  // starts at 35 and byte 60 lies within it. XOR with 0xFF is certain to change the byte.
  damaged[60] ^= 0xFF;  // inside the packed data: the CRC no longer matches
  test::writeBytes(folder / "damaged.fb2.zip", damaged);
  std::vector<std::uint8_t> cut = test::readBytes(zipOf("cut.fb2.zip", {{"b.fb2", book}}));
  // The central directory stands at the end of a zip file, so half of the file has lost it and the
  // archive cannot be opened.
  cut.resize(cut.size() / 2);
  test::writeBytes(folder / "cut.fb2.zip", cut);

  const std::filesystem::path declared = zipOf("declared.fb2.zip", {{"b.fb2", book}});
  // The book itself is small; the declared 300 MiB alone must be enough for the refusal, as the
  // limit is 256 MiB.
  declareUnpackedSize(declared, 300u << 20);
  const std::filesystem::path understated = zipOf("understated.fb2.zip", {{"b.fb2", book}});
  // The opposite lie: 100 bytes are declared and the book is longer, which shows only once
  // unpacking passes the declared size.
  declareUnpackedSize(understated, 100);
  // Three MiB is far below the size limit, so only the ratio can refuse this one. Equal characters
  // deflate to a few kilobytes, while 200 to one would need about 15,700 bytes.
  const std::string spaces = kDeclaration + "<FictionBook><body><p>" +
                             std::string(std::size_t{3} << 20, ' ') + "</p></body></FictionBook>";

  // The cut and damaged archives are named by path, because calling zipOf again would replace them
  // with whole ones.
  const struct {
    std::filesystem::path archive;
    std::string message;
  } cases[] = {
      {zipOf("empty.fb2.zip", {{"cover.jpg", "no book"}}), "holds no book add reads"},
      {zipOf("two.fb2.zip", {{"a.fb2", book}, {"b.fb2", book}}), "holds 2 books (a.fb2, b.fb2)"},
      {folder / "cut.fb2.zip", "is not a readable zip archive"},
      {folder / "damaged.fb2.zip", "is damaged: cannot unpack b.fb2"},
      {declared, "would unpack b.fb2 to 300 MiB, more than the 256 MiB"},
      {understated, "unpacks b.fb2 to more than it declares"},
      {zipOf("spaces.fb2.zip", {{"b.fb2", spaces}}), "more than 200 to one"},
  };
  for (const auto& c : cases) {
    const std::string result = imported(c.archive);
    EXPECT_NE(result.find(c.message), std::string::npos) << c.archive.filename() << ": " << result;
    // The message has to open with the full path of the archive, not with the name of the entry
    // inside.
    EXPECT_EQ(result.rfind("error: " + c.archive.string(), 0), 0u) << result;
  }
}

}  // namespace
}  // namespace vexo
