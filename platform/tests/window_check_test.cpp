// What no backend builds a window from, with the texts it answers.

#include "core/window_check.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace drovika::platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Starts from the defaults with a valid label, then applies one change, so each case differs from
// an accepted window in a single field. The parameter is a plain function pointer, so the lambdas
// passed in must capture nothing.
WindowOptions with(void (*change)(WindowOptions&)) {
  WindowOptions options;
  options.label = "details-42";
  change(options);
  return options;
}

TEST(WindowCheck, RefusesLabelsOutsideTheRuleAndGeometryTheWindowSystemCannotTake) {
  // A null refusal means the options must pass; otherwise it is the exact message expected.
  const std::pair<WindowOptions, const char*> cases[] = {
      {with([](WindowOptions&) {}), nullptr},
      {with([](WindowOptions& o) { o.label = "طلب-٣/a:b_c"; }), nullptr},
      {with([](WindowOptions& o) {
         // Both ends of the position range are accepted, so the bounds are inclusive.
         o.position = LogicalPosition{-32768, 32767};
       }),
       nullptr},
      {with([](WindowOptions& o) { o.label = "details-4 2"; }),
       "window label \"details-4 2\" may hold only letters, digits, \"-\", \"/\", \":\" and \"_\""},
      {with([](WindowOptions& o) { o.label = ""; }),
       "window label \"\" may hold only letters, digits, \"-\", \"/\", \":\" and \"_\""},
      {with([](WindowOptions& o) {
         // NaN is refused even though it fails every comparison; the message prints it as "nan".
         o.inner_size = {kNaN, 10};
       }),
       "inner size (nan, 10.000000) is not a finite size between 0 and 32767 logical pixels"},
      {with([](WindowOptions& o) {
         o.min_inner_size = LogicalSize{-1, 10};
       }),
       "minimum inner size (-1.000000, 10.000000) is not a finite size between 0 and 32767 "
       "logical pixels"},
      {with([](WindowOptions& o) {
         // 32768 is one past the largest accepted size.
         o.max_inner_size = LogicalSize{10, 32768};
       }),
       "maximum inner size (10.000000, 32768.000000) is not a finite size between 0 and 32767 "
       "logical pixels"},
      {with([](WindowOptions& o) {
         // 40000 is out of range on one axis only; that is enough to be refused.
         o.position = LogicalPosition{40000, 0};
       }),
       "position (40000.000000, 0.000000) is not a finite position between -32768 and 32767 "
       "logical pixels"},
  };
  for (const auto& [options, refusal] : cases) {
    const Status status = check_window_options(options);
    // Failures inside the loop are tagged with the label, because the cases have no other name.
    SCOPED_TRACE(options.label);
    if (!refusal) {
      EXPECT_TRUE(status);
    } else {
      // ASSERT stops here, so error() is never read from a status that succeeded.
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message, refusal);
    }
  }
  // label_taken only builds the message; it does not look up existing windows.
  EXPECT_EQ(label_taken("create").message, "a window labelled create already exists");
}

}  // namespace
}  // namespace drovika::platform
