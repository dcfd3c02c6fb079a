/*
 * Sorts paths component by component with an ICU collator that compares runs of digits as numbers.
 * sortNaturally builds one collator per call from the locale variables, and compareNames uses it
 * for each pair of components. When no collator can be made, the paths are sorted by their own
 * operator< instead.
 */
#include "tools/files/natural_order.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace vexo::tools {
namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// "ru_RU.UTF-8" as ICU names it: "ru_RU"; "" (the root) for the C locale.
std::string collationLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    name = std::getenv(variable);
    // A variable set to an empty string counts as unset, so the next one is tried.
    if (name && *name) break;
  }
  std::string locale = name ? name : "";
  // Cuts the encoding and modifier: "de_DE@euro" gives "de_DE". With neither character the
  // position is npos and the whole name stays.
  locale = locale.substr(0, locale.find_first_of(".@"));
  return locale == "C" || locale == "POSIX" ? "" : locale;
}

Collator numericCollator() {
  UErrorCode status = U_ZERO_ERROR;
  Collator collator(ucol_open(collationLocale().c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  return U_FAILURE(status) ? nullptr : std::move(collator);
}

// Equal names by collation, such as "a" and "A" in some locales, fall back to byte order, so that
// the order is total.
int compareNames(UCollator* collator, const std::string& a, const std::string& b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &status);
  // A failed comparison also falls through to byte order.
  if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
  return a.compare(b);
}

}  // namespace

void sortNaturally(std::vector<std::filesystem::path>& paths) {
  const Collator collator = numericCollator();
  if (!collator) {
    std::sort(paths.begin(), paths.end());
    return;
  }
  std::sort(paths.begin(), paths.end(),
            [&](const std::filesystem::path& a, const std::filesystem::path& b) {
              auto left = a.begin();
              auto right = b.begin();
              for (; left != a.end() && right != b.end(); ++left, ++right) {
                const int order = compareNames(collator.get(), left->string(), right->string());
                if (order != 0) return order < 0;
              }
              // All shared components are equal, so the shorter path goes first: "a" before "a/b".
              // Equal paths give false, as std::sort requires.
              return left == a.end() && right != b.end();
            });
}

}  // namespace vexo::tools
