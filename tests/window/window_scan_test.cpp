/*
 * Tests scanLongestWindow, which for the loaded sequence returns the leftmost longest run whose
 * maximum minus minimum is at most the tolerance, as a 1-based inclusive AnswerPair that is (1, 0)
 * when no run qualifies. Named edge cases ask several tolerances in turn on one sequence. Random
 * small sequences are checked against a brute-force answer and against the reference and bench
 * sweeps. Every query must leave the shared window queue with both stacks empty, because the next
 * query on the same sequence reuses it without clearing it.
 */
#include "window/window_scan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "bench/fixed_deque_scan.hpp"
#include "bench/monotonic_deque_scan.hpp"
#include "support/brute_force.hpp"
#include "support/reference_scan.hpp"
#include "support/value_limits.hpp"
#include "window/window_queue.hpp"

namespace stable_stretch {
namespace {

using testing::bruteForceLongestWindow;
using testing::loadSequence;

using testing::kBandHigh;
using testing::kBandLow;
using testing::kIntMax;
using testing::kIntMin;

// The scan shares one queue across calls, so each call must drain both of its stacks before
// returning.
void expectQueueEmpty() {
    EXPECT_EQ(windowQueue().front.top, 0);
    EXPECT_EQ(windowQueue().back.top, 0);
}

// answers[i] is the expected result for tolerances[i], and all of them are asked against the same
// loaded values.
struct ScanCase {
    const char* name;
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> tolerances;  // asked in this order on one sequence
    std::vector<AnswerPair> answers;
};

// Without this, gtest would print each case as raw bytes; the name also identifies the failing
// case in output.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanCaseTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanCaseTest, AnswersEveryTolerance) {
    const ScanCase& c = GetParam();
    loadSequence(c.values);
    // Guards the loop below, which indexes both vectors with the same i.
    ASSERT_EQ(c.tolerances.size(), c.answers.size());
    for (std::size_t i = 0; i < c.tolerances.size(); ++i) {
        EXPECT_EQ(scanLongestWindow(c.tolerances[i]), c.answers[i])
            << "tolerance " << c.tolerances[i];
        expectQueueEmpty();
    }
}

// For the first case, {1, 3, 2, 5, 4} with tolerance 1 admits 3, 2 at positions 2 to 3 and 5, 4 at
// 4 to 5; the earlier one wins, giving (2, 3). Tolerance 3 admits 3, 2, 5, 4 (range 3) but not 1,
// 3, 2, 5 (range 4), giving (2, 5).
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ScanCaseTest,
    ::testing::Values(
        ScanCase{"Example", {1, 3, 2, 5, 4}, {1, 3}, {{2, 3}, {2, 5}}},
        ScanCase{"NegativeToleranceAdmitsNothing",
                 {1, 3, 2},
                 {-1, -2, -2000000000},
                 {{1, 0}, {1, 0}, {1, 0}}},
        // Below the empty window's range: (1, 0) too, and later queries are unaffected.
        ScanCase{"FarBelowTheEmptyRange",
                 {1, 2, 3, 4},
                 {-2000000001, 0, 1, 5, -1, 3, kIntMin},
                 {{1, 0}, {1, 1}, {1, 2}, {1, 4}, {1, 0}, {1, 4}, {1, 0}}},
        ScanCase{"AllEqual", {7, 7, 7, 7}, {0, 1, kIntMax}, {{1, 4}, {1, 4}, {1, 4}}},
        ScanCase{"LeftmostOfEqualLengths", {1, 1, 5, 5}, {0}, {{1, 2}}},
        ScanCase{"LeftmostSingleValue", {1, 5, 1, 5}, {0}, {{1, 1}}},
        ScanCase{"OnlyStrictlyLongerReplaces", {1, 9, 2, 2, 2}, {0}, {{3, 5}}},
        ScanCase{"SingleValue",
                 {42},
                 {0, 5, -1, -2000000001, kIntMin},
                 {{1, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 0}}},
        ScanCase{"WindowReachesTheEnd", {10, 1, 2, 3}, {2}, {{2, 4}}},
        ScanCase{"RunAtTheEnd", {5, 1, 9, 9, 9, 9}, {0}, {{3, 6}}},
        ScanCase{"BandEdges",
                 {kBandLow, kBandHigh, 0, kBandLow},
                 {2000000000, 1999999999, kIntMax},
                 {{1, 4}, {2, 3}, {1, 4}}},
        ScanCase{
            "ManyQueries",
            {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5},
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 100},
            {{1, 1}, {8, 9}, {9, 11}, {1, 4}, {1, 5}, {1, 5}, {1, 5}, {5, 11}, {1, 11}, {1, 11}}}),
    [](const ::testing::TestParamInfo<ScanCase>& caseInfo) {
        // The case name becomes the test name suffix, so names must be unique and contain only
        // identifier characters.
        return std::string(caseInfo.param.name);
    });

// Sets the length without loading values, so zero and negative lengths are tested on their own and
// must still answer (1, 0).
TEST(ScanTest, EmptyOrNegativeLengthAnswersOneZero) {
    for (const std::int32_t length : {0, -1, kIntMin}) {
        sequenceLength = length;
        EXPECT_EQ(scanLongestWindow(5), (AnswerPair{1, 0}));
        expectQueueEmpty();
    }
}

// Many small sequences against the answer by definition, for the scan and for the sweeps
// it is measured against. Values come from a small range (so ties and equal runs are
// common) or from the band edges; tolerances cover every class.
TEST(ScanTest, AllSweepsMatchBruteForceOnRandomSequences) {
    // A fixed seed makes runs repeatable, and it is printed with every failure so the failing
    // round can be found again.
    const std::uint32_t seed = 20261211;
    std::mt19937 random(seed);
    const std::vector<std::int32_t> edges{kBandLow, kBandLow + 1,  -1,       0,
                                          1,        kBandHigh - 1, kBandHigh};
    for (int round = 0; round < 4000; ++round) {
        const std::size_t length = 1 + random() % 40;
        // Every fourth round draws only from the band edges and their neighbours; the others draw
        // from [0, spread), with spread between 1 and 8.
        const bool bandEdges = round % 4 == 3;
        const std::int32_t spread = 1 + static_cast<std::int32_t>(random() % 8);
        std::vector<std::int32_t> values(length);
        for (std::int32_t& v : values) {
            v = bandEdges
                    ? edges[random() % edges.size()]
                    : static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(spread));
        }
        loadSequence(values);
        // Covers tolerances far below, at, and just above the empty range of -2000000000, a small
        // random one from 0 to 9, and values at and near the full band width.
        const std::vector<std::int32_t> tolerances{kIntMin,
                                                   -2000000001,
                                                   -2000000000,
                                                   -1,
                                                   0,
                                                   1,
                                                   static_cast<std::int32_t>(random() % 10),
                                                   1999999999,
                                                   2000000000,
                                                   kIntMax};
        for (const std::int32_t t : tolerances) {
            const AnswerPair expected = bruteForceLongestWindow(values, t);
            ASSERT_EQ(scanLongestWindow(t), expected)
                << "seed " << seed << " round " << round << " tolerance " << t;
            // Only the two scans that use the shared queue are checked for an empty queue; the
            // bench sweeps take the sequence and its length directly.
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
            ASSERT_EQ(testing::referenceScanLongestWindow(t), expected)
                << "seed " << seed << " round " << round << " tolerance " << t;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
            ASSERT_EQ(bench::monotonicDequeScan(sequence, sequenceLength, t), expected)
                << "seed " << seed << " round " << round << " tolerance " << t;
            ASSERT_EQ(bench::fixedDequeScan(sequence, sequenceLength, t), expected)
                << "seed " << seed << " round " << round << " tolerance " << t;
        }
    }
}

// Outside the band any answer will do, but the scan must stay inside the sequence and
// hand back an empty queue.
TEST(ScanTest, OutOfBandValuesStayWellDefined) {
    // Ranges here can wrap past 32 bits, so only the bounds of the answer are checked. first <=
    // last + 1 still allows the empty answer (1, 0).
    loadSequence({kIntMax, kIntMin, kIntMax, 0, kIntMin, kIntMin});
    for (const std::int32_t t : {kIntMin, -1, 0, 1, kIntMax}) {
        const AnswerPair answer = scanLongestWindow(t);
        EXPECT_GE(answer.first, 1);
        EXPECT_LE(answer.last, 6);
        EXPECT_LE(answer.first, answer.last + 1);
        expectQueueEmpty();
    }
}

}  // namespace
}  // namespace stable_stretch
