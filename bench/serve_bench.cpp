// vexobook serve's handheld: a key from its request to the new screen's bytes, over HTTP on the
// loopback as the page sends it, with the reader running the applet in the server. The page then
// draws the 8832 bytes into its canvas.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <filesystem>
#include <string>
#include <thread>

#include "serve/library_server.h"
#include "tests/support/russian_prose.h"
#include "tests/support/temp_folder.h"

namespace {

// A library of one long book, added by the server itself, open on the handheld.
struct ServedBook {
  vexo::test::TempFolder folder;
  std::unique_ptr<vexo::serve::LibraryServer> server;
  std::thread answering;
  std::unique_ptr<httplib::Client> client;
  bool ready = false;

  ServedBook() {
    const std::filesystem::path library = folder / "library";
    std::filesystem::create_directory(library);
    vexo::serve::ServerSettings settings;
    settings.library = library;
    settings.program = VEXO_CLI_PATH;
    settings.token = "bench";
    server = std::make_unique<vexo::serve::LibraryServer>(settings);
    server->bind();
    answering = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_default_headers(
        {{"Cookie", "vexobook_" + std::to_string(server->port()) + "=bench"}});
    const std::vector<std::uint8_t> prose = vexo::test::generateRussianProse(200000);
    const std::string text(prose.begin(), prose.end());  // code page 1251, as a file of it
    const httplib::Result added =
        client->Post("/api/add?name=prose.txt&encoding=cp1251", text, "text/plain");
    ready = added && added->status == 200 &&
            client->Post("/api/handheld/key?key=select", "", "text/plain");
  }

  ~ServedBook() {
    server->stop();
    answering.join();
  }
};

// Page down and page up by turns, so that the book never runs out.
void BM_ServeKeyToScreen(benchmark::State& state) {
  ServedBook served;
  if (!served.ready) state.SkipWithError("the book was not added");
  const char* keys[] = {"/api/handheld/key?key=next", "/api/handheld/key?key=prev"};
  std::size_t k = 0;
  for (auto _ : state) {
    const httplib::Result result = served.client->Post(keys[k++ % 2], "", "text/plain");
    if (!result || result->status != 200 || result->body.size() != 96u * 92u) {
      state.SkipWithError("the handheld gave no screen");
      break;
    }
    benchmark::DoNotOptimize(result->body.data());
  }
}
BENCHMARK(BM_ServeKeyToScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
