/*
 * Serves a library folder over HTTP, turning most requests into runs of the vexobook program and
 * the rest into steps of a handheld session. The constructor checks the folder, settles the token
 * and registers the routes; bind must come before run, because the access check is built from the
 * port actually taken. A request passes checkAccess first; its handler then builds an argument
 * list, runs the command and maps the exit status to an HTTP one. Handlers share one State: add
 * and remove hold its mutex while their command runs, the reading commands do not.
 */
#include "serve/library_server.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/library_files.h"
#include "common/scratch_folder.h"
#include "serve/access_check.h"
#include "serve/book_rows.h"
#include "serve/handheld_session.h"
#include "serve/json_text.h"
#include "serve/program_run.h"
#include "serve/upload_name.h"
#include "serve/web_assets.h"
#include "storage/book_container.h"
#include "tools/book_import.h"

namespace vexo::serve {
namespace {

// The names a browser may give the server by: the address it listens on, and for the loopback
// or every address, the names of those too.
std::vector<std::string> hostNamesFor(const std::string& listen) {
  if (listen == "127.0.0.1" || listen == "::1" || listen == "localhost")
    return {"127.0.0.1", "::1", "localhost"};
  // One specific address is the only name accepted for itself; only a wildcard address needs the
  // machine's names and interfaces gathered.
  if (listen != "0.0.0.0" && listen != "::") return {listen};
  std::vector<std::string> names = {"localhost"};
  // Zero-filled, and one byte more than gethostname is told of, so the name ends in a null even
  // when it is cut short.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) names.emplace_back(host);
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) == 0) {
    for (const ifaddrs* entry = addresses; entry != nullptr; entry = entry->ifa_next) {
      // An interface may have no address, and reading its family would then follow a null pointer.
      if (entry->ifa_addr == nullptr) continue;
      const int family = entry->ifa_addr->sa_family;
      // The list also holds link-level entries; the two lengths below fit only these two families.
      if (family != AF_INET && family != AF_INET6) continue;
      char name[NI_MAXHOST] = {};
      const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
      if (::getnameinfo(entry->ifa_addr, length, name, sizeof name, nullptr, 0, NI_NUMERICHOST) ==
          0) {
        std::string text = name;
        // "fe80::1%eth0" is kept as "fe80::1"; without a '%' find gives npos and substr keeps the
        // whole text.
        names.push_back(text.substr(0, text.find('%')));  // an IPv6 address's zone is not sent
      }
    }
    ::freeifaddrs(addresses);
  }
  return names;
}

void answer(httplib::Response& response, int status, const std::string& json) {
  response.status = status;
  response.set_content(json, "application/json; charset=utf-8");
}

// The message may quote a command's error text or a request header, so it goes through jsonString
// and cannot break the object around it.
void answerError(httplib::Response& response, int status, const std::string& message) {
  answer(response, status, "{\"error\":" + jsonString(message) + "}");
}

// A command's exit status as the answer's: bad input, wrong use, a crash.
int httpStatusOf(int exitStatus) {
  switch (exitStatus) {
    case 0:
      return 200;
    case 1:
      return 422;
    case 2:
      return 400;
    // A command ended by a signal reports 128 + N, so signal 11 arrives as 139 and is answered
    // with 500, like any other status not listed.
    default:
      return 500;
  }
}

// "status" is the command's own exit status, which tells the page more than the HTTP status it is
// mapped to.
std::string resultJson(const ProgramResult& result) {
  return "{\"status\":" + std::to_string(result.status) + ",\"out\":" + jsonString(result.out) +
         ",\"err\":" + jsonString(result.err) + "}";
}

// A book's or a page's number as the page sends it: 1 to 9 digits.
std::optional<std::string> numberParameter(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) return std::nullopt;
  const std::string value = request.get_param_value(name);
  // Nine digits give at most 999999999, which fits a 32-bit int. Digits alone also mean that the
  // value, passed on as a command's argument, cannot start with '-' and read as an option. Zero
  // and leading zeros pass here.
  if (value.empty() || value.size() > 9 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return value;
}

// The body's length as the request announces it; 0 when it does not.
std::uint64_t announcedLength(const httplib::Request& request) {
  // A missing header gives an empty text, which from_chars rejects, so the result is 0.
  const std::string text = request.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  // On overflow from_chars leaves `length` at 0, which would look like no announcement; the
  // largest value makes the size check see it as too long.
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  return error == std::errc() ? length : 0;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty text is found at every position, so the loop below would not end.
  if (what.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains `what` is not
  // replaced again.
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

// What the request handlers share; the HTTP library may call them from several threads at once.
// The order of the first members matters: library is initialized from settings, and handheld from
// library. The handlers keep a pointer to this object, so it must not move.
struct LibraryServer::State {
  ServerSettings settings;
  std::filesystem::path library;  // absolute, so that no command takes it for an option
  // Null until bind makes it; checkAccess uses it unchecked, which holds because requests are
  // answered only in run.
  std::unique_ptr<AccessCheck> access;
  httplib::Server http;
  HandheldSession handheld;
  std::mutex changes;  // the server's own changes to the library, one at a time
  // Guards handheldStamp, and keeps comparing it, closing the session and storing the new stamp
  // one step.
  std::mutex stampMutex;
  std::string handheldStamp;  // the library as the handheld last scanned it
  int port = 0;

  explicit State(ServerSettings given)
      : settings(std::move(given)),
        library(std::filesystem::absolute(settings.library)),
        handheld(library) {}

  // Blocks until the command has ended and takes no lock itself: a caller that changes the library
  // must hold `changes`. It throws when the program cannot be started, which the exception handler
  // answers with 500.
  ProgramResult run(std::vector<std::string> arguments,
                    std::size_t outputLimit = std::size_t{16} << 20) const {
    return runProgram(settings.program, arguments, outputLimit);
  }

  // The containers' sizes and times: a change by anyone, the page or a command, changes it.
  std::string stamp() const {
    std::string text;
    // Each file id has its own place in the text, so a container that appears or goes changes it
    // too: a missing file followed by one of 4096 bytes gives "-;4096@", the time and ";".
    for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId) {
      // The overloads that take an error code keep a missing container from throwing.
      std::error_code error;
      const std::filesystem::path file = library / common::numberedFileName(fileId);
      const auto size = std::filesystem::file_size(file, error);
      if (error) {
        text += "-;";
        continue;
      }
      const auto time = std::filesystem::last_write_time(file, error);
      // The file may vanish between the two queries; its time then counts as 0.
      text += std::to_string(size) + "@" +
              std::to_string(error ? 0 : time.time_since_epoch().count()) + ";";
    }
    return text;
  }

  // The handheld scans the books when the reader starts: after a change, it starts again.
  void handheldSeesTheLibrary() {
    const std::string now = stamp();
    const std::lock_guard lock(stampMutex);
    if (now == handheldStamp) return;
    // The stamp is stored only after the close, so if closing throws, the next request tries
    // again. The first call finds an empty handheldStamp and so closes as well.
    handheld.close();
    handheldStamp = now;
  }

  void checkAccess(const httplib::Request& request, httplib::Response& response,
                   httplib::Server::HandlerResponse& verdict) {
    // Set first, so that each early return below ends the request with the answer already written;
    // only the last line lets it go on to its handler.
    verdict = httplib::Server::HandlerResponse::Handled;
    const std::string host = request.get_header_value("Host");
    // A page whose own host name was made to resolve to this machine still sends that name as
    // Host, and is stopped here.
    if (!access->hostAllowed(host)) {
      answerError(response, 403,
                  "this server answers to its own address only, such as " +
                      std::string("127.0.0.1:") + std::to_string(port) + ", not to the host '" +
                      host + "'");
      return;
    }
    // A page of another site may send a request; the browser names its origin.
    const std::string origin = request.get_header_value("Origin");
    if (!origin.empty() && origin != "http://" + host) {
      answerError(response, 403, "requests from pages of other sites (" + origin + ") are refused");
      return;
    }
    // A missing token stays distinct from an empty one: only a request that carries the parameter
    // gets the cookie below.
    const std::optional<std::string> fromQuery =
        request.has_param("token") ? std::optional(request.get_param_value("token")) : std::nullopt;
    if (!access->tokenGiven(fromQuery, request.get_header_value("Cookie"))) {
      answerError(response, 403,
                  "no access token: open the address that vexobook serve printed, with its "
                  "?token=...");
      return;
    }
    if (fromQuery) {
      response.set_header("Set-Cookie", access->cookie());
      // The token leaves the address bar, and so the browser's history.
      if (request.method == "GET" && request.path == "/") {
        // The 303 makes the browser ask for "/" again without the query, and the cookie set above
        // goes out with it. Other paths are answered directly, since their addresses do not show
        // in the address bar as the page's does.
        response.set_redirect("/", 303);
        return;
      }
    }
    // A book too long is refused before a byte of it is read.
    if (announcedLength(request) > kMaxUploadSize) {
      // The body stays unread, so the connection cannot be used again: its bytes would be taken
      // for the next request.
      response.set_header("Connection", "close");
      answerError(response, 413,
                  "the request is longer than " + std::to_string(kMaxUploadSize >> 20) +
                      " MiB, the most a book may be: nothing was added");
      return;
    }
    verdict = httplib::Server::HandlerResponse::Unhandled;
  }

  void books(httplib::Response& response) const {
    const ProgramResult result = run({"list", library.string(), "-q"});
    // On failure the command's error text becomes the message; on success the same stream is
    // passed on as warnings.
    if (result.status != 0) {
      answerError(response, httpStatusOf(result.status), result.err);
      return;
    }
    const BookListing listing = bookListingOf(result.out);
    std::string rows;
    for (const BookRow& row : listing.rows) {
      rows += std::string(rows.empty() ? "" : ",") + "{\"number\":" + jsonString(row.number) +
              ",\"container\":" + jsonString(row.container) + ",\"id\":" + jsonString(row.id) +
              ",\"compressed\":" + jsonString(row.compressed) +
              ",\"text\":" + jsonString(row.text) + ",\"pages\":" + jsonString(row.pages) +
              ",\"lines\":" + jsonString(row.lines) + ",\"part\":" + (row.part ? "true" : "false") +
              "}";
    }
    // The stamp has the same form as the one /api/stamp gives, so a later difference between the
    // two tells that the containers have changed.
    answer(response, 200,
           "{\"library\":" + jsonString(library.string()) + ",\"rows\":[" + rows +
               "],\"summary\":" + jsonString(listing.summary) + ",\"warnings\":" +
               jsonString(result.err) + ",\"stamp\":" + jsonString(stamp()) + "}");
  }

  // Writes the body to a scratch file piece by piece, runs the add command on it and answers with
  // the command's output. The library is not touched until the whole body has arrived.
  void add(const httplib::Request& request, httplib::Response& response,
           const httplib::ContentReader& reader) {
    // The body is stored byte for byte, so a multipart one would put its boundaries and part
    // headers into the book.
    if (request.is_multipart_form_data()) {
      answerError(response, 415, "send the book's bytes as the request's body, its name as ?name=");
      return;
    }
    const std::string name = uploadFileName(request.get_param_value("name"));
    // Must live to the end of the function: the command reads the file in it, and the messages are
    // cleared of its path afterwards.
    common::ScratchFolder scratch;
    const std::filesystem::path file = scratch.file(name);
    std::uint64_t received = 0;
    bool tooLong = false;
    bool written = true;
    {
      std::ofstream out(file, std::ios::binary);
      // The reader gives false both when the receiver stops it and when the connection fails;
      // tooLong and written keep these cases apart.
      const bool whole = reader([&](const char* data, std::size_t length) {
        received += length;
        if (received > kMaxUploadSize) {
          tooLong = true;
          return false;
        }
        out.write(data, static_cast<std::streamsize>(length));
        written = static_cast<bool>(out);
        return written;
      });
      // Buffered bytes may reach the disk only on closing, so `out` is checked again after this
      // and before the command reads the file.
      out.close();
      // Going over the limit or failing to write also leaves `whole` false, so both are tested
      // before the upload is called cut off.
      if (tooLong) {
        answerError(response, 413,
                    name + " is longer than " + std::to_string(kMaxUploadSize >> 20) +
                        " MiB, the most a book may be: nothing was added");
        return;
      }
      if (!written || !out) {
        answerError(response, 507,
                    "the upload of " + name + " could not be kept in " +
                        scratch.path().parent_path().string() +
                        " (is the disk full?): nothing was added");
        return;
      }
      if (!whole) {
        answerError(response, 400,
                    "the upload of " + name + " was cut off after " + std::to_string(received) +
                        " bytes: nothing was added");
        return;
      }
    }
    std::vector<std::string> arguments = {"add", library.string(), file.string()};
    for (const char* option :
         {"paragraphs", "encoding", "split", "reflow", "layout", "hyphenate"}) {
      // An empty value counts as an option not given, so the command's own default applies.
      if (!request.has_param(option) || request.get_param_value(option).empty()) continue;
      arguments.push_back(std::string("--") + option);
      // Option and value are separate arguments and no shell reads them, so spaces or quotes in
      // the value have no special meaning.
      arguments.push_back(request.get_param_value(option));
    }
    if (request.get_param_value("replace") == "1") arguments.emplace_back("--replace");
    ProgramResult result;
    {
      // Held only for the command, not for the upload, so a slow connection does not keep other
      // changes waiting.
      const std::lock_guard lock(changes);
      result = run(arguments);
    }
    // The book is named as it was dropped, not by the scratch folder it was kept in.
    for (std::string* text : {&result.out, &result.err})
      replaceAll(*text, scratch.path().string() + "/", "");
    answer(response, httpStatusOf(result.status), resultJson(result));
  }

  void remove(const httplib::Request& request, httplib::Response& response) {
    const std::optional<std::string> number = numberParameter(request, "number");
    if (!number) {
      answerError(response, 400, "remove takes ?number=N, the book's number as the list shows it");
      return;
    }
    // Declared outside the block, so that the lock is released before the answer is built.
    ProgramResult result;
    {
      const std::lock_guard lock(changes);
      result = run({"remove", library.string(), "--number", *number});
    }
    answer(response, httpStatusOf(result.status), resultJson(result));
  }

  void extract(const httplib::Request& request, httplib::Response& response) const {
    const std::optional<std::string> number = numberParameter(request, "number");
    if (!number) {
      answerError(response, 400, "extract takes ?number=N, the book's number as the list shows it");
      return;
    }
    // Shared with the content provider below, which the HTTP library calls after this function has
    // returned; the folder has to last until the text is sent.
    auto scratch = std::make_shared<common::ScratchFolder>();
    const std::filesystem::path text = scratch->file("book.txt");
    // The text goes to a file, not to standard output, where the 16 MiB limit of run could cut it
    // short.
    const ProgramResult result =
        run({"extract", library.string(), "--number", *number, "--utf8", "-o", text.string()});
    if (result.status != 0) {
      answerError(response, httpStatusOf(result.status), result.err);
      return;
    }
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(text, error);
    auto in = std::make_shared<std::ifstream>(text, std::ios::binary);
    if (error || !*in) {
      answerError(response, 500, "the extracted text went missing from " + text.string());
      return;
    }
    // The number holds digits only, so it cannot end the quoted file name early: 12 gives
    // "book-12.txt".
    response.set_header("Content-Disposition", "attachment; filename=\"book-" + *number + ".txt\"");
    response.set_content_provider(
        static_cast<std::size_t>(size), "text/plain; charset=utf-8",
        [scratch, in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // One call sends at most 64 KiB, and the library calls again with the next offset:
          // 150000 bytes go as 65536, 65536 and 18928.
          std::vector<char> buffer(std::min<std::size_t>(length, 65536));
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          const auto got = static_cast<std::size_t>(in->gcount());
          // The file turned out shorter than the size announced; false ends the transfer, where
          // going on would never complete it.
          if (got == 0) return false;
          return sink.write(buffer.data(), got);
        });
  }

  void verify(httplib::Response& response) const {
    const ProgramResult result = run({"verify", library.string(), "-q"});
    // Exit status 1 still comes with a report to show, so it is answered with 200 and the page
    // reads the outcome from "status"; other statuses are mapped as usual.
    answer(response, result.status == 1 ? 200 : httpStatusOf(result.status), resultJson(result));
  }

  void preview(const httplib::Request& request, httplib::Response& response) const {
    const std::optional<std::string> number = numberParameter(request, "number");
    // A missing page means the first one, but a malformed page is refused rather than replaced by
    // 1.
    const std::optional<std::string> page =
        request.has_param("page") ? numberParameter(request, "page") : std::optional("1");
    if (!number || !page) {
      answerError(response, 400, "preview takes ?number=N and &page=P, numbers from 1");
      return;
    }
    // The image comes on standard output, which is kept to 1 MiB (1048576 bytes) here instead of
    // the usual 16.
    const ProgramResult result =
        run({"preview", library.string(), "--number", *number, "--page", *page, "--png", "-", "-q"},
            std::size_t{1} << 20);
    if (result.status != 0) {
      answerError(response, httpStatusOf(result.status), result.err);
      return;
    }
    response.set_content(result.out, "image/png");
  }

  // Takes the step as a function so that it runs only after a session from before a library change
  // has been closed.
  void handheldScreen(httplib::Response& response, const std::function<Screen()>& step) {
    handheldSeesTheLibrary();
    // invalid_argument derives from std::exception, so its handler must stand first, or a wrong
    // argument would be answered with 422 instead of 400.
    try {
      const Screen screen = step();
      response.set_content(std::string(screen.begin(), screen.end()), "application/octet-stream");
    } catch (const std::invalid_argument& error) {
      answerError(response, 400, error.what());
    } catch (const std::exception& error) {
      answerError(response, 422, error.what());
    }
  }

  // Called once, by the constructor, so the handlers are in place before the port is taken.
  void route() {
    // SO_REUSEADDR only: with the library's SO_REUSEPORT a second server could take the same
    // port and answer half of the first one's requests.
    http.set_socket_options([](int socket) {
      const int yes = 1;
      ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // For bodies the library reads itself; its bare 413 gets its message from the error handler
    // below.
    http.set_payload_max_length(static_cast<std::size_t>(kMaxUploadSize));
    // Runs before a route is looked up, so the page's own files need the token as well.
    http.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          httplib::Server::HandlerResponse verdict{};
          checkAccess(request, response, verdict);
          return verdict;
        });
    for (const WebAsset& asset : webAssets()) {
      // The asset is captured by value, because the loop's reference is gone by the time a request
      // comes.
      http.Get(std::string(asset.path),
               [asset](const httplib::Request&, httplib::Response& response) {
                 response.set_header("Cache-Control", "no-store");
                 response.set_header(
                     "Content-Security-Policy",
                     "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'");
                 response.set_content(std::string(asset.content), std::string(asset.type));
               });
    }
    http.Get("/api/books",
             [this](const httplib::Request&, httplib::Response& response) { books(response); });
    // The names of the files add reads, from its own table, so that a dropped folder is
    // searched for the same books as add would take.
    http.Get("/api/endings", [](const httplib::Request&, httplib::Response& response) {
      std::string list;
      for (const std::string_view ending : tools::bookFileEndings())
        list += (list.empty() ? "" : ",") + jsonString(ending);
      answer(response, 200, "[" + list + "]");
    });
    // Looks only at file sizes and times and starts no command, so asking often costs little.
    http.Get("/api/stamp", [this](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, "{\"stamp\":" + jsonString(stamp()) + "}");
    });
    // The form with a content reader hands over the body unread, so a large book is not held in
    // memory.
    http.Post("/api/add",
              [this](const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader) { add(request, response, reader); });
    http.Post("/api/remove", [this](const httplib::Request& request, httplib::Response& response) {
      remove(request, response);
    });
    http.Get("/api/extract", [this](const httplib::Request& request, httplib::Response& response) {
      extract(request, response);
    });
    http.Post("/api/verify",
              [this](const httplib::Request&, httplib::Response& response) { verify(response); });
    http.Get("/api/preview", [this](const httplib::Request& request, httplib::Response& response) {
      preview(request, response);
    });
    http.Get("/api/handheld", [this](const httplib::Request&, httplib::Response& response) {
      handheldScreen(response, [this] { return handheld.screen(); });
    });
    http.Post("/api/handheld/key",
              [this](const httplib::Request& request, httplib::Response& response) {
                const std::string key = request.get_param_value("key");
                // Capturing `key` by reference is fine, since handheldScreen calls the step before
                // it returns.
                handheldScreen(response, [this, &key] { return handheld.press(key); });
              });
    http.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
      // Answers of the handlers carry their own message; the others say what was wrong.
      if (!response.body.empty()) return;
      if (response.status == 404) {
        answerError(response, 404, "nothing here: " + request.path);
      } else if (response.status == 413) {
        answerError(response, 413,
                    "the request is longer than " + std::to_string(kMaxUploadSize >> 20) +
                        " MiB, the most a book may be");
      } else {
        // Keeps the status the library chose and adds only the message.
        answerError(response, response.status,
                    "the request is malformed or was cut off (a POST needs a Content-Length)");
      }
    });
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
          // Stays the answer when something other than a std::exception was thrown.
          std::string message = "the request failed";
          try {
            std::rethrow_exception(thrown);
          } catch (const std::exception& error) {
            message = error.what();
          } catch (...) {
          }
          answerError(response, 500, message);
        });
  }
};

LibraryServer::LibraryServer(ServerSettings settings) {
  std::error_code error;
  if (!std::filesystem::is_directory(settings.library, error))
    throw std::runtime_error("library folder '" + settings.library.string() +
                             "' does not exist or is no folder (create it first)");
  // Settled before the settings are moved into State, so token() and the access check see the same
  // value.
  if (settings.token.empty()) settings.token = randomToken();
  state_ = std::make_unique<State>(std::move(settings));
  state_->route();
}

// Defined here, where State is complete, as the unique_ptr needs to delete it.
LibraryServer::~LibraryServer() = default;

void LibraryServer::bind() {
  State& state = *state_;
  if (state.settings.port == 0) {
    // The port chosen by the system is returned, and a negative number on failure.
    state.port = state.http.bind_to_any_port(state.settings.listen);
    if (state.port <= 0)
      throw std::runtime_error("cannot listen on " + state.settings.listen + ": " +
                               std::strerror(errno));
  } else {
    if (!state.http.bind_to_port(state.settings.listen, state.settings.port))
      throw std::runtime_error("cannot listen on " + state.settings.listen + " port " +
                               std::to_string(state.settings.port) + ": " + std::strerror(errno) +
                               " (is another server there? try another --port)");
    state.port = state.settings.port;
  }
  // Comes last because the port is known only now, and before run, so no handler finds it null.
  state.access = std::make_unique<AccessCheck>(state.settings.token,
                                               hostNamesFor(state.settings.listen), state.port);
}

void LibraryServer::run() { state_->http.listen_after_bind(); }

void LibraryServer::stop() {
  // The listener stops first; the other way round, a new request could start the handheld again
  // after its close.
  state_->http.stop();
  state_->handheld.close();
}

int LibraryServer::port() const { return state_->port; }

const std::string& LibraryServer::token() const { return state_->settings.token; }

std::string LibraryServer::address() const {
  const std::string& listen = state_->settings.listen;
  const std::string host = listen == "0.0.0.0" || listen == "::"   ? "127.0.0.1"
                           : listen.find(':') != std::string::npos ? "[" + listen + "]"
                                                                   : listen;
  return "http://" + host + ":" + std::to_string(state_->port) + "/";
}

}  // namespace vexo::serve
