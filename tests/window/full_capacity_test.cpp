// The scan against the step-by-step reference sweep on long sequences: 600010 values, and
// 10^7, far past the old fixed capacity, for every kernel variant.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "input_shapes.hpp"
#include "support/brute_force.hpp"
#include "support/reference_scan.hpp"
#include "support/single_step_scan.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {
namespace {

using tools::Shape;

class FullCapacityTest : public ::testing::TestWithParam<Shape> {};

TEST_P(FullCapacityTest, ScanMatchesTheReferenceSweep) {
    const Shape shape = GetParam();
    const std::uint64_t seed = 42;
    testing::loadSequence(tools::makeSequence(shape, tools::kFullLength, seed));
    for (const std::int32_t t : tools::makeTolerances(shape, 16, seed)) {
        const AnswerPair expected = testing::referenceScanLongestWindow(t);
        ASSERT_EQ(scanLongestWindow(t), expected)
            << tools::shapeName(shape) << " seed " << seed << " tolerance " << t;
        ASSERT_EQ(windowQueue().front.top, 0);
        ASSERT_EQ(windowQueue().back.top, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FullCapacityTest, ::testing::ValuesIn(tools::kAllShapes),
                         [](const ::testing::TestParamInfo<Shape>& caseInfo) {
                             return std::string(tools::shapeName(caseInfo.param));
                         });

// Ten million values: every variant's sweep against the single steps it stands for, on the
// shapes whose windows run long (the walk, the trends) and on noise, at every tolerance class.
class LongSequenceTest : public ::testing::TestWithParam<Shape> {};

TEST_P(LongSequenceTest, EveryVariantMatchesSingleStepsAtTenMillionValues) {
    const Shape shape = GetParam();
    const std::uint64_t seed = 7;
    testing::loadSequence(tools::makeSequence(shape, 10000000, seed));
    for (const std::int32_t t : tools::makeTolerances(shape, 8, seed)) {
        const AnswerPair expected = testing::singleStepScanLongestWindow(t);
        for (const BulkWindowOps* ops : supportedBulkWindowOps()) {
            ASSERT_EQ(ops->sweep(t, std::numeric_limits<std::int32_t>::max()), expected)
                << tools::shapeName(shape) << " " << ops->name << " tolerance " << t;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongSequenceTest,
                         ::testing::Values(Shape::uniform, Shape::walk, Shape::drift, Shape::sqrt),
                         [](const ::testing::TestParamInfo<Shape>& caseInfo) {
                             return std::string(tools::shapeName(caseInfo.param));
                         });

}  // namespace
}  // namespace stable_stretch
