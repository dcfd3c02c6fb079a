// Unicode text composed (NFC, by utf8proc) before it is mapped to the font, so that a letter
// written as a base and combining marks (и and U+0306 for й, e and U+0301 for é) becomes the one
// letter the font may have. Composition streams: a base character waits until the next character
// that is no combining mark, since its marks may arrive with the next piece of the text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::common {

class CharacterComposer {
 public:
  // Takes the next character and hands `emit` each composed character it completes.
  template <typename Emit>
  void feed(char32_t character, Emit&& emit) {
    if (!continuesCluster(character) || cluster_.size() >= kMaxCluster) flush(emit);
    cluster_ += character;
  }
  // Hands out the character still waiting for marks: at the end of the text or of a paragraph.
  template <typename Emit>
  void flush(Emit&& emit) {
    if (cluster_.empty()) return;
    if (cluster_.size() == 1 && !hasCanonicalDecomposition(cluster_[0])) {
      emit(cluster_[0]);
    } else {
      for (const char32_t c : composedCluster()) emit(c);
    }
    cluster_.clear();
  }

 private:
  // A run of marks longer than this is composed in parts, so memory stays bounded whatever the
  // text holds.
  static constexpr std::size_t kMaxCluster = 32;

  static bool continuesCluster(char32_t character);
  static bool hasCanonicalDecomposition(char32_t character);
  std::u32string_view composedCluster();

  std::u32string cluster_;  // a base character and the marks that follow it
  std::string utf8_;
  std::u32string composed_;
  std::array<std::int32_t, kMaxCluster * 20> buffer_{};
};

// The composed form of a whole text.
std::u32string composed(std::u32string_view characters);

}  // namespace vexo::common
