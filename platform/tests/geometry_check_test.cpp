/*
 * Checks that check_size accepts finite sizes from 0 up to 32767 in each dimension, and refuses
 * NaN, infinities, negatives and 32768 with a message that starts with the given label.
 * check_position accepts negative and fractional values but refuses NaN, infinities and 40000.
 */
#include "core/geometry_check.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace drovika::platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GeometryCheck, SizesMustBeFiniteAndWithinTheWindowSystemsRange) {
  // Fractional logical sizes pass. 32767 is accepted and 32768, below, is the first value refused.
  for (const LogicalSize size : {LogicalSize{0, 0}, LogicalSize{560, 760},
                                 LogicalSize{1674.666, 901.333}, LogicalSize{32767, 32767}}) {
    EXPECT_TRUE(check_size(size, "inner size")) << size.width << "x" << size.height;
  }
  for (const LogicalSize size : {LogicalSize{kNaN, 10}, LogicalSize{10, kInf}, LogicalSize{-1, 10},
                                 LogicalSize{10, 32768}, LogicalSize{-kInf, 1}}) {
    const Status status = check_size(size, "inner size");
    ASSERT_FALSE(status) << size.width << "x" << size.height;
    // Only the start of the message is fixed: the label that was passed in, followed by an opening
    // parenthesis.
    EXPECT_EQ(status.error().message.rfind("inner size (", 0), 0u) << status.error().message;
  }
}

TEST(GeometryCheck, PositionsMayBeNegativeButFinite) {
  // -32768 and 32767 are both accepted as coordinates.
  EXPECT_TRUE(check_position({-32768, 32767}));
  EXPECT_TRUE(check_position({372.88, -16}));
  EXPECT_FALSE(check_position({kNaN, 0}));
  EXPECT_FALSE(check_position({0, -kInf}));
  EXPECT_FALSE(check_position({40000, 0}));
}

}  // namespace
}  // namespace drovika::platform
