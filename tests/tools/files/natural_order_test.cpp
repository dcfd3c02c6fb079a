#include "tools/files/natural_order.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vexo::tools {
namespace {

// LC_ALL for the test's lifetime, as the user's shell would set it.
class CollationLocale {
 public:
  explicit CollationLocale(const char* locale) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", locale, 1);
  }
  ~CollationLocale() {
    if (saved_) {
      setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
  CollationLocale(const CollationLocale&) = delete;
  CollationLocale& operator=(const CollationLocale&) = delete;

 private:
  std::optional<std::string> saved_;
};

std::vector<std::filesystem::path> sorted(std::vector<std::filesystem::path> paths) {
  sortNaturally(paths);
  return paths;
}

TEST(NaturalOrderTest, NumbersGoByValueAndLettersAsTheLocaleCollatesThem) {
  const struct {
    const char* locale;
    std::vector<std::filesystem::path> expected;
  } cases[] = {
      {"ru_RU.UTF-8",
       {"Книга 1.txt", "Книга 2.txt", "Книга 10.txt", "Книга 100.txt", "Книга 101.txt"}},
      {"ru_RU.UTF-8", {"ах.txt", "Ёж.txt", "ель.txt", "Жук.txt"}},
      {"C", {"a.txt", "B.txt", "c2.txt", "c10.txt"}},
      {"sv_SE.UTF-8", {"zebra.txt", "\xC3\xA4pple.txt"}},  // ä after z in Swedish
      {"en_US.UTF-8", {"\xC3\xA4pple.txt", "zebra.txt"}},
      // A folder at a time: the folder "x" and all in it before "x 1".
      {"en_US.UTF-8", {"x/2/b.txt", "x/10/a.txt", "x 1/a.txt"}},
  };
  for (const auto& c : cases) {
    const CollationLocale locale(c.locale);
    std::vector<std::filesystem::path> shuffled(c.expected.rbegin(), c.expected.rend());
    std::swap(shuffled.front(), shuffled[shuffled.size() / 2]);
    EXPECT_EQ(sorted(shuffled), c.expected) << c.locale << " " << c.expected.front();
  }
}

}  // namespace
}  // namespace vexo::tools
