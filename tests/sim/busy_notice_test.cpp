/*
 * Checks that the notice's callback runs only when a call outlasts its delay, and that finish()
 * reports whether it ran.
 */
#include "sim/busy_notice.h"

#include <gtest/gtest.h>

#include <future>

namespace vexo::sim {
namespace {

TEST(BusyNoticeTest, AQuickCallShowsNothing) {
  bool shown = false;
  // An hour cannot pass within the test, so finish() has to come first.
  BusyNotice notice([&shown] { shown = true; }, std::chrono::hours(1));
  EXPECT_FALSE(notice.finish());
  EXPECT_FALSE(shown);
}

TEST(BusyNoticeTest, ASlowCallShowsTheNoticeOnceAndSaysSo) {
  std::promise<void> ran;
  int shown = 0;
  BusyNotice notice(
      [&] {
        ++shown;
        ran.set_value();
      },
      std::chrono::milliseconds(0));
  ran.get_future().wait();  // the call outlasted the delay
  EXPECT_TRUE(notice.finish());
  EXPECT_TRUE(notice.finish());
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vexo::sim
