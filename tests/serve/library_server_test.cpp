// The server of vexobook serve through an HTTP client: each route and its errors, the token and
// Host checks, uploads cut off or too long, and a command from the shell changing the library
// while the page does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "serve/upload_name.h"
#include "sim/front_ends/png.h"
#include "tests/support/command_run.h"
#include "tests/support/served_library.h"
#include "tests/support/temp_folder.h"
#include "tools/book_import.h"

namespace vexo::serve {
namespace {

using test::ServedLibrary;
using test::TempFolder;

// The two texts must differ, because add skips a text that the library already holds. Tests that
// need more books append something to one of these to make each text new.
const std::string kBookA =
    "The first book begins here. It has a paragraph or two of plain text.\n\n"
    "And here is the second paragraph of the first book.\n";
const std::string kBookB =
    "Another book entirely, with words of its own.\n\nIts second paragraph ends it.\n";

// Each test starts its own server on an empty library. The library lies inside the scratch folder,
// so a test can keep its own files beside it and see whether anything was written outside it.
class LibraryServerTest : public ::testing::Test {
 protected:
  // Must stay declared before library, whose initial value is built from it: members are
  // initialised in the order of their declaration.
  TempFolder scratch;
  std::filesystem::path library = scratch / "library";
  void SetUp() override { std::filesystem::create_directory(library); }

  // Posts the text as the raw body, the way a file is uploaded. The name is encoded, so slashes,
  // spaces and control characters reach the server as part of it; options go in as they are and
  // must start with "&". The result is empty if no answer came, so check it before reading a
  // status from it.
  httplib::Result add(const ServedLibrary& served, const std::string& name, const std::string& text,
                      const std::string& options = "") {
    return served.client().Post(
        ("/api/add?name=" + httplib::detail::encode_query_param(name) + options).c_str(), text,
        "application/octet-stream");
  }
  // Runs a vexobook command on the folder that the server is serving, with LIB in the arguments
  // standing for its path. Tests use it to see what is really in the library, apart from what the
  // server says.
  test::CommandRun vexobook(const std::string& arguments) {
    return test::runVexobook(test::withPathsFor(arguments, {{"LIB", library}}), scratch.path());
  }
};

TEST_F(LibraryServerTest, EveryRequestNeedsTheTokenInTheAddressOrItsCookie) {
  ServedLibrary served(library);
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
  };
  // The cookie's name carries the port because browsers send a host's cookies to all its ports:
  // two servers on one machine would otherwise overwrite each other's. So the right token under
  // another port's name is refused, and the server's own cookie must be found between others.
  const std::vector<Case> cases = {
      {"/api/books", {}, 403},
      {"/", {}, 403},
      {"/app.js", {}, 403},
      {"/api/books?token=wrong", {}, 403},
      {"/api/books", {{"Cookie", "vexobook_" + std::to_string(served.port()) + "=wrong"}}, 403},
      // Another port's server: a cookie of another name.
      {"/api/books", {{"Cookie", "vexobook_1=t0ken"}}, 403},
      {"/api/books?token=t0ken", {}, 200},
      {"/api/books", {{"Cookie", "other=1; " + served.cookie() + "; more=2"}}, 200},
  };
  for (const Case& c : cases) {
    // A client without the token, so that a case is judged by its own path and headers alone.
    httplib::Client client = served.stranger();
    const httplib::Result result = client.Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path;
    if (c.status == 403) {
      EXPECT_NE(result->body.find("token"), std::string::npos) << c.path;
    }
  }
  // The first visit leaves the token in a cookie kept to this site, and out of the address.
  const httplib::Result first = served.stranger().Get("/?token=t0ken");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  // HttpOnly hides the cookie from scripts, and SameSite=Strict keeps browsers from sending it
  // with requests that another site starts.
  EXPECT_EQ(first->get_header_value("Set-Cookie"),
            served.cookie() + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST_F(LibraryServerTest, TheHostHeaderMustNameTheServerItself) {
  ServedLibrary served(library);
  const std::string port = std::to_string(served.port());
  struct Case {
    std::string host;
    int status;
  };
  // The name is compared without regard to case, and the IPv6 address comes in brackets. The port
  // must be there and be the server's own, and the whole name must match: one that merely begins
  // with "localhost" is refused.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + port, 200},    {"localhost:" + port, 200},
      {"LocalHost:" + port, 200},    {"[::1]:" + port, 200},
      {"evil.example:" + port, 403}, {"127.0.0.1", 403},
      {"127.0.0.1:1", 403},          {"localhost.evil.example:" + port, 403},
  };
  for (const Case& c : cases) {
    // Written out by hand to control the Host line. The cookie is right, so a 403 can come only
    // from the host.
    const std::string answer =
        served.rawRequest("GET /api/stamp HTTP/1.1\r\nHost: " + c.host +
                          "\r\nCookie: " + served.cookie() + "\r\nConnection: close\r\n\r\n");
    // Twelve characters are the nine of "HTTP/1.1 " and the three digits of the status.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.host;
  }
  const std::string noHost = served.rawRequest(
      "GET /api/stamp HTTP/1.1\r\nCookie: " + served.cookie() + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(noHost.substr(0, 12), "HTTP/1.1 403");
  // A page of another site that posts to the server is refused by its origin.
  const httplib::Result foreign =
      served.client().Post("/api/verify", {{"Origin", "http://evil.example"}}, "", "text/plain");
  ASSERT_TRUE(foreign);
  // This client is let in elsewhere, so it is the Origin header that gets the request refused.
  EXPECT_EQ(foreign->status, 403);
}

TEST_F(LibraryServerTest, ThePageAndItsFilesComeFromTheProgram) {
  ServedLibrary served(library);
  // Each path goes with the start of its content type, which leaves room for a charset after it,
  // and with a piece of text that shows the right file was sent.
  for (const auto& [path, type, part] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"/", "text/html", "<script src=\"/app.js\""},
           {"/app.js", "text/javascript", "/api/handheld/key"},
           {"/style.css", "text/css", "image-rendering: pixelated"}}) {
    const httplib::Result result = served.client().Get(path.c_str());
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    EXPECT_TRUE(result->get_header_value("Content-Type").starts_with(type)) << path;
    EXPECT_NE(result->body.find(part), std::string::npos) << path;
    // Nothing is fetched from anywhere else.
    EXPECT_EQ(result->body.find("http://"), std::string::npos) << path;
    EXPECT_EQ(result->body.find("https://"), std::string::npos) << path;
  }
  // A path that names a file on many systems: an unknown address must give a JSON error and never
  // a file from the disk.
  const httplib::Result missing = served.client().Get("/etc/passwd");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_NE(missing->body.find("\"error\""), std::string::npos);
}

TEST_F(LibraryServerTest, BooksAreAddedListedExtractedAndRemovedAsTheCommandsDoIt) {
  ServedLibrary served(library);
  const httplib::Result first = add(served, "Anna Smith - First Book.txt", kBookA);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200) << first->body;
  // add's own messages, naming the book as it was dropped, not where the server kept it.
  EXPECT_NE(first->body.find("vexobook add: Anna Smith - First Book.txt: UTF-8 text"),
            std::string::npos)
      << first->body;
  // The messages travel inside JSON, so the quotes around the id have a backslash before them in
  // the body.
  EXPECT_NE(first->body.find("added \\\"firstbook\\\" to 1209.vbd as book 1"), std::string::npos)
      << first->body;
  EXPECT_EQ(first->body.find(std::filesystem::temp_directory_path().string() + "/vexobook-"),
            std::string::npos)
      << first->body;
  ASSERT_EQ(add(served, "b.txt", kBookB, "&paragraphs=blank")->status, 200);
  // The same text under another name. A skipped duplicate still counts as success, with status
  // 200, so only the message tells it from an added book; the summary below stays at 2 books.
  const httplib::Result duplicate = add(served, "again.txt", kBookA);
  EXPECT_EQ(duplicate->status, 200);
  EXPECT_NE(duplicate->body.find("skipped as a duplicate: again.txt: the same text as book 1"),
            std::string::npos)
      << duplicate->body;

  // The rows are list's.
  const test::CommandRun list = vexobook("list LIB -q");
  ASSERT_EQ(list.status, 0) << list.errors;
  const httplib::Result books = served.client().Get("/api/books");
  ASSERT_TRUE(books);
  EXPECT_EQ(books->status, 200);
  // The file name was split at its hyphen: "Anna Smith" became the author and "First Book" the
  // title. The same line must then appear in the server's answer.
  EXPECT_NE(list.out.find("First Book |  | Anna Smith |"), std::string::npos) << list.out;
  EXPECT_NE(books->body.find("{\"number\":\"1\",\"container\":\"1209.vbd\",\"id\":\"firstbook\","),
            std::string::npos)
      << books->body;
  EXPECT_NE(books->body.find("\"lines\":\"First Book |  | Anna Smith |\""), std::string::npos)
      << books->body;
  EXPECT_NE(books->body.find("\"summary\":\"2 books\""), std::string::npos) << books->body;

  const httplib::Result text = served.client().Get("/api/extract?number=2");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->status, 200);
  // The download must equal the command's UTF-8 output byte for byte.
  EXPECT_EQ(text->body, vexobook("extract LIB --number 2 --utf8").out);
  // "attachment" makes the browser save the text instead of showing it.
  EXPECT_NE(text->get_header_value("Content-Disposition").find("attachment"), std::string::npos);

  const httplib::Result removed = served.client().Post("/api/remove?number=1", "", "text/plain");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 200) << removed->body;
  EXPECT_NE(removed->body.find("removed \\\"firstbook\\\""), std::string::npos) << removed->body;
  // Asks the command and not the server, so the book must be gone from the folder itself.
  EXPECT_EQ(vexobook("list LIB -q").out.find("firstbook"), std::string::npos);
}

TEST_F(LibraryServerTest, ThePageSearchesFoldersForTheBooksAddReadsAndSetsItsLinesAsAsked) {
  ServedLibrary served(library);
  const httplib::Result endings = served.client().Get("/api/endings");
  ASSERT_TRUE(endings);
  EXPECT_EQ(endings->status, 200);
  // Builds the JSON array by hand in the order of bookFileEndings: the first ending opens the
  // bracket and the later ones add a comma, so a and b would give ["a","b"].
  std::string expected;
  for (const std::string_view ending : tools::bookFileEndings())
    expected += (expected.empty() ? "[\"" : ",\"") + std::string(ending) + "\"";
  EXPECT_EQ(endings->body, expected + "]");

  // The form's line setting reaches add: the reader's own breaking stores no setter's marks.
  ASSERT_EQ(add(served, "a.txt", kBookA, "&layout=device")->status, 200);
  // Hyphenation off still lets add set the lines, so the answer reports 0% and the stored text has
  // marks, unlike the first book's.
  const httplib::Result set = add(served, "b.txt", kBookB, "&hyphenate=off");
  ASSERT_EQ(set->status, 200);
  EXPECT_NE(set->body.find("0% of lines hyphenated"), std::string::npos) << set->body;
  // --marks shows the setter's marks in a stored text. Equal outputs mean that book 1 has none;
  // the next check expects book 2 to have some.
  EXPECT_EQ(vexobook("extract LIB --number 1 --marks").out, vexobook("extract LIB --number 1").out);
  EXPECT_NE(vexobook("extract LIB --number 2 --marks").out, vexobook("extract LIB --number 2").out);
}

TEST_F(LibraryServerTest, ABookInPartsIsOneRowOverItsParts) {
  ServedLibrary served(library);
  // The 40 paragraphs come to 2230 bytes, more than twice the 1K asked for, so the text has to be
  // cut.
  std::string text;
  for (int k = 0; k < 40; ++k)
    text += "Paragraph " + std::to_string(k) + " of a book long enough to be cut in parts.\n\n";
  const httplib::Result added = add(served, "Long Book.txt", text, "&split=1K");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  const httplib::Result books = served.client().Get("/api/books");
  ASSERT_TRUE(books);
  // The book's own row, numberless, then its parts, each a row of list's.
  EXPECT_NE(books->body.find("{\"number\":\"\",\"container\":\"\",\"id\":\"longboo\","),
            std::string::npos)
      << books->body;
  EXPECT_NE(books->body.find("\"id\":\"longboo.1\""), std::string::npos) << books->body;
  EXPECT_NE(books->body.find("\"part\":true"), std::string::npos) << books->body;
  const test::CommandRun list = vexobook("list LIB -q");
  // Leaves out the heading and the summary: six lines of output would mean four rows, the whole
  // book's and those of three parts.
  const std::size_t rows =
      static_cast<std::size_t>(std::count(list.out.begin(), list.out.end(), '\n')) - 2;
  std::size_t shown = 0;
  // Counts the rows by their "part" field, of which each has one. Stepping at forward after a
  // match is what lets the search go on to the next; without it the loop would find the same one
  // for ever.
  for (std::size_t at = 0; (at = books->body.find("\"part\":", at)) != std::string::npos; ++at)
    ++shown;
  EXPECT_EQ(shown, rows) << list.out;
}

TEST_F(LibraryServerTest, EachRouteAnswersABadRequestWithAStatusAndAMessage) {
  ServedLibrary served(library);
  // Book 1 exists, so the cases that name it fail for another reason, and the higher numbers are
  // sure to be missing.
  ASSERT_EQ(add(served, "a.txt", kBookA)->status, 200);
  struct Case {
    std::string method, path;
    int status;
    std::string message;
  };
  // A request that cannot be understood gets 400: a missing, negative or half-numeric number, or
  // an unknown key or option value. One that is well formed but cannot be carried out, such as
  // removing book 9 of 1, gets 422.
  const std::vector<Case> cases = {
      {"POST", "/api/remove", 400, "remove takes ?number=N"},
      {"POST", "/api/remove?number=x1", 400, "remove takes ?number=N"},
      {"POST", "/api/remove?number=-1", 400, "remove takes ?number=N"},
      {"POST", "/api/remove?number=9", 422, "vexobook remove: "},
      {"GET", "/api/extract?number=", 400, "extract takes ?number=N"},
      {"GET", "/api/extract?number=7", 422, "vexobook extract: "},
      {"GET", "/api/preview?number=1&page=0x", 400, "preview takes"},
      {"GET", "/api/preview?number=1&page=999", 422, "is past its end"},
      {"GET", "/api/preview?number=5", 422, "there is no book 5"},
      {"POST", "/api/handheld/key?key=enter", 400, "unknown key 'enter'"},
      {"POST", "/api/add?name=x.txt&paragraphs=wide", 400, "--paragraphs takes indent"},
      {"POST", "/api/add?name=x.txt&encoding=klingon", 400, "--encoding takes"},
  };
  for (const Case& c : cases) {
    httplib::Client client = served.client();
    // Each POST carries a whole book, so the two add cases would add it if their bad option were
    // not refused first.
    const httplib::Result result = c.method == "GET"
                                       ? client.Get(c.path.c_str())
                                       : client.Post(c.path.c_str(), kBookB, "text/plain");
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(result->status, c.status) << c.path << ": " << result->body;
    EXPECT_NE(result->body.find(c.message), std::string::npos) << c.path << ": " << result->body;
  }
  // A book add refuses is refused with add's message, and nothing is added.
  const httplib::Result latex = add(served, "paper.txt",
                                    "\\documentclass{article}\n\\begin{document}\nHi\n"
                                    "\\end{document}\n");
  EXPECT_EQ(latex->status, 422) << latex->body;
  EXPECT_NE(latex->body.find("vexobook add: "), std::string::npos);
  // Still the one book from the start: neither the refused text nor any case above added or
  // removed anything.
  EXPECT_NE(vexobook("list LIB -q").out.find("1 book\n"), std::string::npos);
}

TEST_F(LibraryServerTest, AnUploadNameIsANameOnlyNeverAPath) {
  ServedLibrary served(library);
  for (const std::string name : {"../../outside.txt", "/tmp/absolute.txt", "..", "a\\..\\b.txt"}) {
    // The name goes into the text as well, since a repeated text would be skipped as a duplicate
    // and its name would not be put to the test.
    const httplib::Result result =
        add(served, name, kBookA + name, "&split=off");  // a new text each time
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << name << ": " << result->body;
  }
  // Looks both beside the library and inside it, as a name with ".." in it could have led to
  // either.
  EXPECT_FALSE(std::filesystem::exists(scratch / "outside.txt"));
  EXPECT_FALSE(std::filesystem::exists(library / "outside.txt"));
  // The library holds only its containers.
  for (const auto& entry : std::filesystem::directory_iterator(library))
    EXPECT_EQ(entry.path().extension(), ".vbd") << entry.path();
  struct Case {
    std::string given, kept;
  };
  // Only what follows the last slash or backslash is kept, and control characters are dropped. A
  // name of dots or nothing becomes "book". The limit is 200 bytes, but a letter is never cut in
  // half: 199 bytes and a two-byte letter would make 201, so the whole letter goes.
  for (const Case& c : std::vector<Case>{{"../../outside.txt", "outside.txt"},
                                         {"a\\..\\b.txt", "b.txt"},
                                         {"..", "book"},
                                         {".", "book"},
                                         {"", "book"},
                                         {"tab\there\n.txt", "tabhere.txt"},
                                         {std::string(300, 'x'), std::string(200, 'x')},
                                         {std::string(199, 'x') + "Ж", std::string(199, 'x')}})
    EXPECT_EQ(uploadFileName(c.given), c.kept) << c.given;
}

TEST_F(LibraryServerTest, AnUploadCutOffOrTooLongAddsNothingAndTheServerGoesOn) {
  ServedLibrary served(library);
  // The shared start of the broken requests. It has a right host and cookie, so they get as far as
  // the upload itself; each request adds its own length and the blank line that ends the headers.
  const std::string head = "POST /api/add?name=cut.txt HTTP/1.1\r\nHost: " + served.host() +
                           "\r\nCookie: " + served.cookie() + "\r\nContent-Type: text/plain\r\n";
  // The rest of the body never comes: the server gives up waiting for it and says so.
  const std::string cut =
      served.rawRequest(head + "Connection: close\r\nContent-Length: 2000\r\n\r\n" + kBookA);
  EXPECT_EQ(cut.substr(0, 12), "HTTP/1.1 400") << cut;
  // The message counts the bytes that did arrive, here all of kBookA, and not the 2000 announced.
  EXPECT_NE(cut.find("the upload of cut.txt was cut off after " + std::to_string(kBookA.size()) +
                     " bytes: nothing was added"),
            std::string::npos)
      << cut;
  // A browser closed midway.
  served.rawRequest(head + "Content-Length: 2000\r\n\r\n" + kBookA, true);
  // A chunk's size is written in hexadecimal, so 10 announces the 16 bytes that follow. The chunk
  // is full, but the empty one that would end the body never comes.
  served.rawRequest(head + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + kBookA.substr(0, 16), true);
  // Announces one byte more than the limit and sends only three: the refusal has to come from the
  // announced length, without waiting for the body.
  const std::string tooLong =
      served.rawRequest(head + "Content-Length: " + std::to_string(kMaxUploadSize + 1) +
                        "\r\nConnection: close\r\n\r\n" + "abc");
  EXPECT_EQ(tooLong.substr(0, 12), "HTTP/1.1 413") << tooLong;
  EXPECT_NE(tooLong.find("nothing was added"), std::string::npos) << tooLong;
  // None of the four broken uploads left a book behind.
  EXPECT_NE(vexobook("list LIB -q").out.find("0 books"), std::string::npos);
  const httplib::Result after = add(served, "a.txt", kBookA);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// The page and the command add books to one library at the same time. Either may be refused while
// the other holds the lock, so the test does not ask for a fixed number of books: it counts the
// reported successes and expects exactly that many in the library.
TEST_F(LibraryServerTest, ACommandAndThePageChangingTheLibraryAtOnceNeverHalfDoIt) {
  ServedLibrary served(library);
  constexpr int kRounds = 6;
  std::atomic<int> pageAdded = 0;
  std::atomic<int> commandAdded = 0;
  std::thread page([&] {
    for (int k = 0; k < kRounds; ++k) {
      // The round's number makes each text new. A duplicate would be answered with 200 as well and
      // counted here, though no book was added.
      const httplib::Result result =
          add(served, "page" + std::to_string(k) + ".txt", kBookA + std::to_string(k));
      if (result && result->status == 200) ++pageAdded;
      // A refusal names the lock's holder and says nothing was added.
      if (result && result->status != 200) {
        EXPECT_NE(result->body.find("nothing was added"), std::string::npos) << result->body;
      }
    }
  });
  for (int k = 0; k < kRounds; ++k) {
    const std::filesystem::path book = scratch / ("command" + std::to_string(k) + ".txt");
    test::writeBytes(book, {kBookB.begin(), kBookB.end()});
    std::vector<std::uint8_t> more(kBookB.begin(), kBookB.end());
    // The round's digit makes this text new too, for the same reason as on the page's side.
    more.push_back(static_cast<std::uint8_t>('0' + k));
    test::writeBytes(book, more);
    const test::CommandRun run = test::runVexobook(
        "add -q " + test::quoted(library) + " " + test::quoted(book), scratch.path());
    // A failed command is no error here, as it may have found the library locked; it is just not
    // counted.
    if (run.status == 0) ++commandAdded;
  }
  // Both sides must be done before the counts are compared with the library.
  page.join();
  EXPECT_GT(pageAdded + commandAdded, 0);
  const test::CommandRun list = vexobook("list LIB -q");
  // More books than successes would mean that a refused add left something behind, fewer that one
  // side had overwritten the other's book.
  EXPECT_NE(list.out.find(std::to_string(pageAdded + commandAdded) + " books\n"), std::string::npos)
      << list.out << pageAdded << " " << commandAdded;
  // The right count is not enough: the containers must also have come through the mixed writes
  // undamaged.
  const test::CommandRun verify = vexobook("verify LIB -q");
  EXPECT_EQ(verify.status, 0) << verify.out << verify.errors;
  const httplib::Result books = served.client().Get("/api/books");
  EXPECT_NE(
      books->body.find("\"summary\":\"" + std::to_string(pageAdded + commandAdded) + " books\""),
      std::string::npos);
}

TEST_F(LibraryServerTest, TheStampChangesWithTheLibraryWhoeverChangesIt) {
  ServedLibrary served(library);
  const auto stamp = [&] { return served.client().Get("/api/stamp")->body; };
  const std::string empty = stamp();
  ASSERT_EQ(add(served, "a.txt", kBookA)->status, 200);
  const std::string afterPage = stamp();
  EXPECT_NE(afterPage, empty);
  const std::filesystem::path book = scratch / "b.txt";
  test::writeBytes(book, {kBookB.begin(), kBookB.end()});
  // This change does not pass through the server, so the stamp has to follow the library itself
  // and not just the server's own requests.
  ASSERT_EQ(vexobook("add -q LIB " + test::quoted(book)).status, 0);
  EXPECT_NE(stamp(), afterPage);
}

// Plays the same six keys on two copies of one library, one key per request on the server's
// handheld and all in one run of read, and expects the same last screen and the same saved state.
TEST_F(LibraryServerTest, TheHandheldShowsWhatReadShowsAfterTheSameKeys) {
  const std::filesystem::path copy = scratch / "copy";
  {
    // Lives only in this block: leaving it stops the server, which has to happen before the saved
    // states are compared at the end.
    ServedLibrary served(library);
    ASSERT_EQ(add(served, "Anna Smith - First Book.txt", kBookA)->status, 200);
    ASSERT_EQ(add(served, "b.txt", kBookB)->status, 200);
    // Copied once the books are in but before any key is pressed, so that both sides start from
    // the same state.
    std::filesystem::copy(library, copy);
    const httplib::Result shown = served.client().Get("/api/handheld");
    ASSERT_TRUE(shown);
    // One byte per pixel, 96 times 92, which is 8832 bytes with no header around them.
    ASSERT_EQ(shown->body.size(), 96u * 92u);
    std::string screen;
    for (const char* key : {"next", "select", "3", "back", "prev", "select"}) {
      const httplib::Result pressed = served.client().Post(
          (std::string("/api/handheld/key?key=") + key).c_str(), "", "text/plain");
      ASSERT_TRUE(pressed);
      ASSERT_EQ(pressed->status, 200) << pressed->body;
      // Every answer is the whole screen after its key; the last one is kept for the comparison.
      screen = pressed->body;
    }
    const test::CommandRun read =
        test::runVexobook("read --library " + test::quoted(copy) +
                              " --keys 'next select 3 back prev select' --screenshot " +
                              test::quoted(scratch / "read.png"),
                          scratch.path());
    ASSERT_EQ(read.status, 0) << read.errors;
    const sim::Image image = sim::readPng(scratch / "read.png");
    // The pixels of the picture must equal the server's bytes in value and in order.
    EXPECT_EQ(screen, std::string(image.grey.begin(), image.grey.end()));
  }
  // The server's handheld saved its place on stopping, as read does: both come back to the same
  // screen.
  EXPECT_EQ(test::readBytes(library / "state.rms"), test::readBytes(copy / "state.rms"));
}

TEST_F(LibraryServerTest, GarbageNeverStopsTheServer) {
  ServedLibrary served(library);
  // In turn: an empty request, a method with nothing after it, a long run of letters without a
  // line end, a negative length, and a form sent to add without a name, its body one byte shorter
  // than announced. The answers are not looked at.
  for (const std::string& request :
       {std::string("\r\n\r\n"), std::string("GET"), std::string(100000, 'A'),
        std::string("GET /api/books HTTP/1.1\r\nHost: ") + served.host() +
            "\r\nCookie: " + served.cookie() + "\r\nContent-Length: -5\r\n\r\n",
        std::string("POST /api/add HTTP/1.1\r\nHost: ") + served.host() +
            "\r\nCookie: " + served.cookie() +
            "\r\nContent-Type: multipart/form-data; boundary=x\r\n"
            "Content-Length: 10\r\n\r\n--x\r\n\r\n--"})
    served.rawRequest(request, true);
  // What counts is that an ordinary request is still served afterwards.
  const httplib::Result after = served.client().Get("/api/books");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
}  // namespace vexo::serve
