#include "tools/files/file_kind.h"

#include <magic.h>

#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include "common/utf8.h"

namespace vexo::tools {
namespace {

// Enough for every signature libmagic knows, and a bound on what it reads of a large book.
constexpr std::size_t kBytesLooked = std::size_t{256} << 10;

struct MagicCloser {
  void operator()(magic_t cookie) const { magic_close(cookie); }
};
using Magic = std::unique_ptr<std::remove_pointer_t<magic_t>, MagicCloser>;

constexpr std::string_view kCharsetSeparator = "; charset=";

// The database, loaded once for each thread that looks at files: a handle is not to be shared
// between threads, and each look would otherwise wait for the others'. nullptr when it cannot be
// loaded.
magic_t threadMagic() {
  thread_local const Magic magic = [] {
    Magic loaded(magic_open(MAGIC_RAW));
    if (!loaded || magic_load(loaded.get(), nullptr) != 0) return Magic();
    const std::size_t bytes = kBytesLooked;
    magic_setparam(loaded.get(), MAGIC_PARAM_BYTES_MAX, &bytes);
    return loaded;
  }();
  return magic.get();
}

// Raw: what it quotes of the file is not turned into octal escapes.
std::optional<std::string> magicOf(magic_t magic, int flags, const std::filesystem::path& path) {
  if (magic_setflags(magic, flags | MAGIC_RAW | MAGIC_SYMLINK | MAGIC_ERROR) != 0)
    return std::nullopt;
  const char* result = magic_file(magic, path.c_str());
  if (result == nullptr) return std::nullopt;
  return std::string(result);
}

// What libmagic quotes of a file (a MOBI book's title) comes as its bytes: UTF-8 is kept, each
// malformed sequence and control character shown as U+FFFD, so that a message stays readable.
std::string readableUtf8(std::string_view bytes) {
  std::string text;
  common::Utf8Decoder decoder;
  const auto emit = [&text](std::optional<char32_t> character) {
    const bool shown = character && *character >= U' ' && *character != 0x7F;
    common::appendUtf8(text, shown ? *character : common::kReplacementCharacter);
  };
  for (const char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte), emit);
  if (decoder.pending()) emit(std::nullopt);
  return text;
}

}  // namespace

std::optional<FileKind> fileKindOf(const std::filesystem::path& path,
                                   const std::function<bool(const FileKind&)>& needsDescription) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const magic_t magic = threadMagic();
  if (magic == nullptr) return std::nullopt;
  // The type and the encoding come from one look at the file: "text/plain; charset=utf-8".
  const std::optional<std::string> mime = magicOf(magic, MAGIC_MIME, path);
  if (!mime) return std::nullopt;
  const std::size_t separator = mime->find(kCharsetSeparator);
  if (separator == std::string::npos) return std::nullopt;
  FileKind kind;
  kind.mimeType = mime->substr(0, separator);
  const std::string encoding = mime->substr(separator + kCharsetSeparator.size());
  if (kind.mimeType.starts_with("inode/")) return std::nullopt;
  // A PDF file or a PostScript one may be all ASCII, and is still no text to read.
  const bool document =
      kind.mimeType == "application/pdf" || kind.mimeType == "application/postscript";
  kind.text = kind.mimeType.starts_with("text/") || (encoding != "binary" && !document);
  // Octet streams that libmagic names all the same (encrypted data) are told by the description;
  // bare "data" is not.
  const bool octets = kind.mimeType == "application/octet-stream";
  if (!octets && !needsDescription(kind)) return kind;
  const std::optional<std::string> description = magicOf(magic, MAGIC_NONE, path);
  if (!description || (octets && description->starts_with("data"))) return std::nullopt;
  kind.description = readableUtf8(description->substr(0, description->find(',')));
  return kind;
}

std::optional<FileKind> fileKindOf(const std::filesystem::path& path) {
  return fileKindOf(path, [](const FileKind&) { return true; });
}

std::string whatItHolds(const std::filesystem::path& path) {
  const std::optional<FileKind> kind = fileKindOf(path);
  return kind ? "; it holds " + kind->description : std::string();
}

}  // namespace vexo::tools
