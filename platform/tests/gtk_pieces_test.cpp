// Pieces of the GTK backend that need no display.
#include <gtest/gtest.h>

#include "gtk/monitor.hpp"
#include "gtk/page_interface.hpp"
#include "gtk/page_recovery.hpp"

namespace drovika::platform::gtk {
namespace {

TEST(MonitorInfo, ConvertsGdkLogicalWorkAreaToPhysicalPixelsOnce) {
  struct Case {
    GdkRectangle logical;
    int scale;
    MonitorInfo expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, 1, {{0, 0}, {1920, 1040}, 1.0}},
      {{60, 0, 1860, 1080}, 1, {{60, 0}, {1860, 1080}, 1.0}},
      {{0, 27, 1280, 693}, 2, {{0, 54}, {2560, 1386}, 2.0}},
      {{-1920, 0, 1920, 1080}, 2, {{-3840, 0}, {3840, 2160}, 2.0}},
      {{0, 0, 800, 600}, 0, {{0, 0}, {800, 600}, 1.0}},  // a scale GDK never reports counts as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor_info_from_gdk(c.logical, c.scale), c.expected)
        << c.logical.x << "," << c.scale;
  }
}

TEST(PageInterface, TheLabelAndTokenTravelAsJsonText) {
  const std::string script =
      page_interface_script("details-\"x</script>\u2028", "n0nce", "drovika://app");
  EXPECT_NE(script.find(R"(const label = "details-\"x</script>\u2028";)"), std::string::npos)
      << script;
  EXPECT_NE(script.find(R"(const token = "n0nce";)"), std::string::npos);
  EXPECT_NE(script.find(R"(location.origin !== "drovika://app")"), std::string::npos);
}

TEST(PageInterface, EveryViewGetsItsOwnToken) {
  const std::string a = make_nonce();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, make_nonce());
}

TEST(PageRecovery, APageThatKeepsEndingItsProcessComesBackAfterAGrowingPause) {
  using std::chrono::seconds;
  // Seconds from the start at which the process ends, and the pause each end gets; the page
  // comes back after each pause. 0 is at once.
  struct End {
    int at;
    int pause;
  };
  const End ends[] = {
      {0, 0},  // the first end: at once
      {3, 1},  // soon after it came back: doubling pauses
      {7, 2},   {12, 4}, {19, 8}, {30, 16}, {49, 30}, {82, 30},  // never longer than 30 s
      {142, 0},  // up for 30 s since it came back (at 112): recovered
      {145, 1},
  };
  PageRecovery recovery;
  const auto start = PageRecovery::Clock::time_point{};
  for (const auto& end : ends) {
    const auto now = start + seconds(end.at);
    EXPECT_EQ(recovery.pause_after_end(now), seconds(end.pause)) << "end at " << end.at << " s";
    recovery.came_back(now + seconds(end.pause));
  }
}

TEST(PageRecovery, AWindowShownDuringThePauseCountsAsComingBack) {
  using std::chrono::seconds;
  PageRecovery recovery;
  const auto start = PageRecovery::Clock::time_point{};
  EXPECT_EQ(recovery.pause_after_end(start), seconds(0));
  recovery.came_back(start);
  EXPECT_EQ(recovery.pause_after_end(start + seconds(5)), seconds(1));
  // Shown at once instead of waiting its pause, then up for 40 s.
  recovery.came_back(start + seconds(5));
  EXPECT_EQ(recovery.pause_after_end(start + seconds(45)), seconds(0));
}

}  // namespace
}  // namespace drovika::platform::gtk
