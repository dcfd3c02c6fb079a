#include "tools/files/file_kind.h"

#include <magic.h>

#include <memory>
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

std::optional<std::string> magicOf(const Magic& magic, int flags,
                                   const std::filesystem::path& path) {
  if (magic_setflags(magic.get(), flags | MAGIC_RAW | MAGIC_SYMLINK | MAGIC_ERROR) != 0)
    return std::nullopt;
  const char* result = magic_file(magic.get(), path.c_str());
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

std::optional<FileKind> fileKindOf(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  // Raw: what it quotes of the file is not turned into octal escapes.
  const Magic magic(magic_open(MAGIC_RAW));
  if (!magic || magic_load(magic.get(), nullptr) != 0) return std::nullopt;
  const std::size_t bytes = kBytesLooked;
  magic_setparam(magic.get(), MAGIC_PARAM_BYTES_MAX, &bytes);
  const std::optional<std::string> type = magicOf(magic, MAGIC_MIME_TYPE, path);
  const std::optional<std::string> encoding = magicOf(magic, MAGIC_MIME_ENCODING, path);
  const std::optional<std::string> description = magicOf(magic, MAGIC_NONE, path);
  if (!type || !encoding || !description) return std::nullopt;
  // Octet streams that libmagic names all the same (encrypted data) are told; bare "data" is not.
  if ((*type == "application/octet-stream" && description->starts_with("data")) ||
      type->starts_with("inode/"))
    return std::nullopt;
  // A PDF file or a PostScript one may be all ASCII, and is still no text to read.
  const bool document = *type == "application/pdf" || *type == "application/postscript";
  return FileKind{*type, readableUtf8(description->substr(0, description->find(','))),
                  type->starts_with("text/") || (*encoding != "binary" && !document)};
}

std::string whatItHolds(const std::filesystem::path& path) {
  const std::optional<FileKind> kind = fileKindOf(path);
  return kind ? "; it holds " + kind->description : std::string();
}

}  // namespace vexo::tools
