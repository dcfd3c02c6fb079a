/*
 * Takes one stack of open elements through a skipped subtree and out again, checking what each
 * opening and closing reports. The steps build on one another, so their order matters.
 */
#include "tools/device_text/open_elements.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vexo {
namespace {

TEST(OpenElements, ASkippedElementHidesAllItHoldsUntilItCloses) {
  tools::OpenElements<std::string> open;
  EXPECT_FALSE(open.close());  // none is open
  EXPECT_TRUE(open.open(false, "body"));
  EXPECT_TRUE(open.open(false, "p"));
  EXPECT_EQ(open.innermost(), "p");
  EXPECT_FALSE(open.open(true, "img"));
  EXPECT_FALSE(open.open(false, "span"));  // inside the skipped one
  EXPECT_FALSE(open.open(true, "b"));
  EXPECT_TRUE(open.skipping());
  // Skipped elements count too: body, p, img, span and b make five.
  EXPECT_EQ(open.depth(), 5u);
  // Closing b and span gives no value; skipping ends only with img, which began it.
  EXPECT_FALSE(open.close());
  EXPECT_FALSE(open.close());
  EXPECT_TRUE(open.skipping());
  EXPECT_FALSE(open.close());
  EXPECT_FALSE(open.skipping());
  EXPECT_EQ(open.close(), std::optional<std::string>("p"));
  EXPECT_EQ(open.at(0), "body");
  EXPECT_TRUE(open.open(false, "em"));  // text shows again
  EXPECT_EQ(open.close(), std::optional<std::string>("em"));
  EXPECT_EQ(open.close(), std::optional<std::string>("body"));
  EXPECT_EQ(open.depth(), 0u);
}

}  // namespace
}  // namespace vexo
