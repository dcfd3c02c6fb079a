// The texts the screens show, in code page 1251.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo {

struct ScreenText {
  const char* text;  // NUL-terminated
  std::int32_t length;
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(text); }
};

template <std::size_t N>
constexpr ScreenText screenText(const char (&text)[N]) {
  return {text, static_cast<std::int32_t>(N - 1)};
}

// "Vexo Book Reader"
inline constexpr ScreenText kLibraryTitle = screenText("Vexo Book Reader");
// "Книги не найдены"
inline constexpr ScreenText kNoBooksMessage =
    screenText("\xCA\xED\xE8\xE3\xE8 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xFB");
// "Сохранение"
inline constexpr ScreenText kSaveTitle = screenText("\xD1\xEE\xF5\xF0\xE0\xED\xE5\xED\xE8\xE5");
// "Восстановление"
inline constexpr ScreenText kRestoreTitle =
    screenText("\xC2\xEE\xF1\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5");
// "Введите номер"
inline constexpr ScreenText kPromptLine1 =
    screenText("\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xED\xEE\xEC\xE5\xF0");
// "метки (1-9) или"
inline constexpr ScreenText kPromptLine2 = screenText("\xEC\xE5\xF2\xEA\xE8 (1-9) \xE8\xEB\xE8");
// "'0' для выхода"
inline constexpr ScreenText kPromptLine3 = screenText("'0' \xE4\xEB\xFF \xE2\xFB\xF5\xEE\xE4\xE0");

}  // namespace vexo
