/*
 * Runs a BusyNotice through a call that ends within its delay and one that outlasts delay and
 * period, checking what finish() returns and whether the callback ran.
 */
#include "sim/front_ends/busy_notice.h"

#include <gtest/gtest.h>

#include <future>

namespace vexo::sim {
namespace {

TEST(BusyNoticeTest, AQuickCallShowsNothing) {
  bool shown = false;
  BusyNotice notice([&shown] { shown = true; }, std::chrono::hours(1), std::chrono::hours(1));
  EXPECT_FALSE(notice.finish());
  EXPECT_FALSE(shown);
}

TEST(BusyNoticeTest, ASlowCallShowsTheNoticeAgainEachPeriodUntilItIsFinished) {
  std::promise<void> ranTwice;
  int shown = 0;
  BusyNotice notice(
      [&] {
        // A promise takes one value and throws on a second, so only the run that reaches 2 sets
        // it.
        if (++shown == 2) ranTwice.set_value();
      },
      std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  ranTwice.get_future().wait();  // the call outlasted the delay and a period
  EXPECT_TRUE(notice.finish());
  const int shownWhenFinished = shown;
  EXPECT_GE(shownWhenFinished, 2);
  EXPECT_TRUE(notice.finish());
  EXPECT_EQ(shown, shownWhenFinished);
}

}  // namespace
}  // namespace vexo::sim
