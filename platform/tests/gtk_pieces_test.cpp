// Pieces of the GTK backend that need no display.
#include <gtest/gtest.h>

#include "gtk/monitor.hpp"
#include "gtk/page_interface.hpp"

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

}  // namespace
}  // namespace drovika::platform::gtk
