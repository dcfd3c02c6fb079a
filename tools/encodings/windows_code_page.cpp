/*
 * Looks up a code page by its number and has iconv build its character table at the first request,
 * keeping it for later ones.
 */
#include "tools/encodings/windows_code_page.h"

#include <map>

namespace vexo::tools {
namespace {

struct NumberedCodePage {
  int number;
  const char* iconvName;
};

constexpr NumberedCodePage kCodePages[] = {
    {437, "CP437"},          {850, "CP850"},    {852, "CP852"},    {855, "CP855"},
    {866, "CP866"},          {874, "CP874"},    {1250, "CP1250"},  {1251, "CP1251"},
    {1252, "CP1252"},        {1253, "CP1253"},  {1254, "CP1254"},  {1255, "CP1255"},
    {1256, "CP1256"},        {1257, "CP1257"},  {1258, "CP1258"},  {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {20866, "KOI8-R"}, {21866, "KOI8-U"}, {28591, "ISO-8859-1"},
    {28595, "ISO-8859-5"},
};

}  // namespace

const ByteCharacters* windowsCodePageCharacters(int number) {
  // The book tool reads on one thread.
  static std::map<int, ByteCharacters> tables;
  const auto held = tables.find(number);
  // Map nodes stay in place when others are added, so pointers handed out earlier remain valid.
  if (held != tables.end()) return &held->second;
  for (const NumberedCodePage& codePage : kCodePages) {
    if (codePage.number == number)
      return &tables.emplace(number, byteCharactersByIconv(codePage.iconvName)).first->second;
  }
  // An unknown number leaves no entry behind, so the list is searched again next time.
  return nullptr;
}

}  // namespace vexo::tools
