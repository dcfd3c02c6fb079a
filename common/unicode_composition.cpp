/*
 * Gathers a base character with the marks after it and turns that cluster into NFC through
 * utf8proc. The cluster is written as UTF-8, decomposed into a fixed buffer and recomposed there
 * in place. The buffers are members reused by the next cluster, so a returned view must be read
 * before the composer changes.
 */
#include "common/unicode_composition.h"

#include <utf8proc.h>

#include "common/utf8.h"

namespace vexo::common {
namespace {

constexpr auto kNfc = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

}  // namespace

bool CharacterComposer::continuesCluster(char32_t c) {
  if (c < 0x300 || !isScalarValue(c)) return false;
  // Hangul vowel and final jamo join the syllable before them, though they are no marks.
  if (c >= 0x1161 && c <= 0x11C2) return true;
  const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return property->combining_class != 0 || property->category == UTF8PROC_CATEGORY_MN ||
         property->category == UTF8PROC_CATEGORY_MC || property->category == UTF8PROC_CATEGORY_ME;
}

bool CharacterComposer::hasCanonicalDecomposition(char32_t c) {
  // Even a lone character may change under NFC: U+212B, the angstrom sign, becomes U+00C5. Nothing
  // below U+00C0 decomposes canonically, so plain text skips the lookup.
  if (c < 0xC0 || !isScalarValue(c)) return false;
  const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  return property->decomp_seqindex != UINT16_MAX && property->decomp_type == 0;
}

std::u32string_view CharacterComposer::composedCluster() {
  utf8_.clear();
  // One invalid sequence would make utf8proc refuse the whole cluster, marks included.
  for (const char32_t c : cluster_) appendUtf8(utf8_, isScalarValue(c) ? c : kReplacementCharacter);
  const utf8proc_ssize_t decomposed =
      utf8proc_decompose(reinterpret_cast<const utf8proc_uint8_t*>(utf8_.data()),
                         static_cast<utf8proc_ssize_t>(utf8_.size()), buffer_.data(),
                         static_cast<utf8proc_ssize_t>(buffer_.size()), kNfc);
  // A negative result is an error, and one above the buffer's size is the room needed; either way
  // the cluster goes out uncomposed.
  if (decomposed < 0 || static_cast<std::size_t>(decomposed) > buffer_.size()) return cluster_;
  const utf8proc_ssize_t length = utf8proc_normalize_utf32(buffer_.data(), decomposed, kNfc);
  if (length < 0) return cluster_;
  composed_.assign(buffer_.begin(), buffer_.begin() + length);
  return composed_;
}

std::u32string composed(std::u32string_view characters) {
  std::u32string out;
  out.reserve(characters.size());
  CharacterComposer composer;
  const auto append = [&out](char32_t c) { out += c; };
  for (const char32_t c : characters) composer.feed(c, append);
  // feed hands out a cluster only when the next one starts, so the last is still waiting here.
  composer.flush(append);
  return out;
}

}  // namespace vexo::common
