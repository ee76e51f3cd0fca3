// Answers through the table against one sweep per query: at full capacity on every data shape
// and order of tolerances, and against brute force with tables of a few intervals, so that a
// full table, merges and interval ends are all exercised.

#include "window/query_answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input_shapes.hpp"
#include "support/brute_force.hpp"
#include "support/tolerance_orders.hpp"
#include "window/block_extrema.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {
namespace {

using testing::bruteForceLongestWindow;
using testing::loadSequence;
using testing::ToleranceOrder;

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kBandLow = -1000000000;
constexpr std::int32_t kBandHigh = 1000000000;

// An answerer with its own table of `capacity` intervals.
class Answerer {
public:
    Answerer(std::size_t capacity, bool budgeted)
        : storage_(capacity), answerer_(std::make_unique<QueryAnswerer>(storage_, budgeted)) {}

    QueryAnswerer& operator*() { return *answerer_; }
    QueryAnswerer* operator->() { return answerer_.get(); }

private:
    std::vector<AnswerInterval> storage_;
    std::unique_ptr<QueryAnswerer> answerer_;
};

// Stored intervals are sorted, disjoint and each holds a single answer.
void expectTableSound(const AnswerTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_LE(table[i].from, table[i].to) << "interval " << i;
        ASSERT_GE(table[i].from, 0) << "interval " << i;
        if (i > 0) {
            ASSERT_LT(table[i - 1].to, table[i].from) << "interval " << i;
        }
    }
}

// Every shape and order at full capacity, against one sweep per query, with the program's
// budget and without it (so that every interval end is found).
class FullCapacityAnswersTest : public ::testing::TestWithParam<tools::Shape> {};

TEST_P(FullCapacityAnswersTest, MatchOneSweepPerQuery) {
    const tools::Shape shape = GetParam();
    const std::uint64_t seed = 9;
    const std::vector<std::int32_t> values = tools::makeSequence(shape, tools::kFullLength, seed);
    loadSequence(values);
    const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
    const std::int32_t wholeRange = *largest - *smallest;
    std::map<std::int32_t, AnswerPair> swept;  // one sweep per distinct tolerance
    std::int64_t ends = 0;
    for (const ToleranceOrder order : testing::kAllToleranceOrders) {
        const std::vector<std::int32_t> tolerances =
            testing::makeToleranceOrder(order, 120, wholeRange, seed);
        for (const bool budgeted : {true, false}) {
            Answerer answerer(kAnswerTableCapacity, budgeted);
            answerer->prepare();
            for (const std::int32_t t : tolerances) {
                const auto [at, added] = swept.try_emplace(t, AnswerPair{});
                if (added) {
                    at->second = scanLongestWindow(t);
                }
                ASSERT_EQ(answerer->answer(t), at->second)
                    << tools::shapeName(shape) << " " << testing::orderName(order)
                    << (budgeted ? " budgeted" : "") << " tolerance " << t;
                ASSERT_EQ(windowQueue().front.top, 0);
                ASSERT_EQ(windowQueue().back.top, 0);
            }
            expectTableSound(answerer->table());
            ends += answerer->counts().ends;
        }
    }
    if (shape != tools::Shape::constant) {  // where (1, N) answers everything, nothing ends
        EXPECT_GT(ends, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FullCapacityAnswersTest, ::testing::ValuesIn(tools::kAllShapes),
                         [](const ::testing::TestParamInfo<tools::Shape>& caseInfo) {
                             return std::string(tools::shapeName(caseInfo.param));
                         });

// Tolerances for small sequences: mostly small ones, where the answers change, in runs that
// rise, fall or repeat, and every class now and then.
std::vector<std::int32_t> smallTolerances(std::mt19937& random, std::int32_t spread) {
    static const std::int32_t kSpecial[] = {kIntMin,    -2000000001, -1,     0,
                                            1999999999, 2000000000,  kIntMax};
    std::vector<std::int32_t> tolerances(1 + random() % 40);
    for (std::int32_t& t : tolerances) {
        t = random() % 8 == 0
                ? kSpecial[random() % std::size(kSpecial)]
                : static_cast<std::int32_t>(random() % (static_cast<std::uint32_t>(spread) + 2U));
    }
    switch (random() % 4) {
        case 0:
            std::sort(tolerances.begin(), tolerances.end());
            break;
        case 1:
            std::sort(tolerances.begin(), tolerances.end(), std::greater<>());
            break;
        default:
            break;
    }
    return tolerances;
}

// The answer by definition, and the stored intervals checked against it: each starts exactly
// where its answer does and holds that answer at both ends.
TEST(QueryAnswersTest, MatchBruteForceWithTablesOfAFewIntervals) {
    const std::uint32_t seed = 20261213;
    std::mt19937 random(seed);
    const std::vector<std::int32_t> edges{kBandLow, kBandLow + 1,  -1,       0,
                                          1,        kBandHigh - 1, kBandHigh};
    std::int64_t ends = 0;
    std::int64_t refusedWhenFull = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = 1 + random() % 40;
        const std::int32_t spread = 1 + static_cast<std::int32_t>(random() % 12);
        std::vector<std::int32_t> values(length);
        for (std::int32_t& v : values) {
            v = round % 5 == 4
                    ? edges[random() % edges.size()]
                    : static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(spread));
        }
        loadSequence(values);
        const std::size_t capacity = random() % 5;
        const bool budgeted = round % 3 == 0;
        Answerer answerer(capacity, budgeted);
        answerer->prepare();
        const std::vector<std::int32_t> tolerances =
            smallTolerances(random, round % 5 == 4 ? 2000000000 : spread);
        for (const std::int32_t t : tolerances) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) +
                         " capacity " + std::to_string(capacity) + " tolerance " +
                         std::to_string(t));
            ASSERT_EQ(answerer->answer(t), bruteForceLongestWindow(values, t));
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
            const AnswerTable& table = answerer->table();
            ASSERT_LE(table.size(), capacity);
            expectTableSound(table);
            for (std::size_t i = 0; i < table.size(); ++i) {
                ASSERT_EQ(bruteForceLongestWindow(values, table[i].from), table[i].answer);
                ASSERT_EQ(bruteForceLongestWindow(values, table[i].to), table[i].answer);
                ASSERT_NE(bruteForceLongestWindow(values, std::int64_t{table[i].from} - 1),
                          table[i].answer);
            }
        }
        ends += answerer->counts().ends;
        if (answerer->table().full()) {
            refusedWhenFull += answerer->counts().refused;
        }
    }
    // The paths that matter were taken.
    EXPECT_GT(ends, 0);
    EXPECT_GT(refusedWhenFull, 0);
}

// Beyond the band the answers need not be monotone in the tolerance: the answerer must give
// whatever the sweep gives, so every query sweeps.
TEST(QueryAnswersTest, ValuesBeyondTheBandAnswerAsTheSweep) {
    const std::uint32_t seed = 6;
    std::mt19937 random(seed);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::int32_t> values(1 + random() % 30);
        for (std::int32_t& v : values) {
            v = random() % 3 == 0 ? static_cast<std::int32_t>(random())
                                  : static_cast<std::int32_t>(random() % 5);
        }
        values[random() % values.size()] = random() % 2 == 0 ? kBandLow - 1 : kBandHigh + 1;
        loadSequence(values);
        Answerer answerer(4, false);
        answerer->prepare();
        for (int query = 0; query < 12; ++query) {
            const auto t = static_cast<std::int32_t>(random() % 4 == 0 ? random() : random() % 6);
            ASSERT_EQ(answerer->answer(t), scanLongestWindow(t))
                << "seed " << seed << " round " << round << " tolerance " << t;
        }
    }
}

// A sequence read after the first one replaces every stored answer.
TEST(QueryAnswersTest, PrepareForgetsTheAnswersOfTheLastSequence) {
    Answerer answerer(8, false);
    loadSequence({1, 3, 2, 5, 4});
    answerer->prepare();
    EXPECT_EQ(answerer->answer(1), (AnswerPair{2, 3}));
    EXPECT_EQ(answerer->answer(3), (AnswerPair{2, 5}));
    loadSequence({4, 5, 2, 3, 1, 1});
    answerer->prepare();
    EXPECT_EQ(answerer->answer(3), (AnswerPair{1, 4}));
    EXPECT_EQ(answerer->answer(1), (AnswerPair{1, 2}));
    EXPECT_EQ(answerer->answer(0), (AnswerPair{5, 6}));
    loadSequence({});
    answerer->prepare();
    EXPECT_EQ(answerer->answer(0), (AnswerPair{1, 0}));
}

TEST(BlockExtremaTest, RangeOfAnyWindowMatchesItsValues) {
    const std::uint32_t seed = 12;
    std::mt19937 random(seed);
    for (const std::size_t length : {1UL, 63UL, 64UL, 65UL, 200UL, 1000UL}) {
        std::vector<std::int32_t> values(length);
        for (std::int32_t& v : values) {
            v = static_cast<std::int32_t>(random());
        }
        loadSequence(values);
        BlockExtrema blocks;
        blocks.build();
        const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
        EXPECT_EQ(blocks.smallest(), *smallest);
        EXPECT_EQ(blocks.largest(), *largest);
        for (int probe = 0; probe < 300; ++probe) {
            auto first = static_cast<std::int32_t>(random() % length);
            auto last = static_cast<std::int32_t>(random() % length);
            if (first > last) {
                std::swap(first, last);
            }
            const auto window =
                std::minmax_element(values.begin() + first, values.begin() + last + 1);
            ASSERT_EQ(blocks.range(first, last),
                      std::int64_t{*window.second} - std::int64_t{*window.first})
                << "length " << length << " first " << first << " last " << last;
        }
    }
}

// Queries planned in batches and taken in order, their sweeps made apart as threads would make
// them (deduplicated by tolerance, each sweep stopping where its plan says), answer exactly as
// one sweep per query, on every shape and order of tolerances, with repeats in and across the
// batches, for every size of batch from one query up.
TEST(QueryAnswererTest, PlannedInBatchesAnswersAsOneSweepPerQuery) {
    const std::uint64_t seed = 21;
    for (const tools::Shape shape : tools::kAllShapes) {
        const std::vector<std::int32_t> values = tools::makeSequence(shape, 20000, seed);
        loadSequence(values);
        const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
        for (const ToleranceOrder order : testing::kAllToleranceOrders) {
            std::vector<std::int32_t> tolerances =
                testing::makeToleranceOrder(order, 150, *largest - *smallest, seed);
            // Repeats next to each other and far apart, and negative tolerances.
            tolerances.insert(tolerances.begin() + 40, 3, tolerances[39]);
            tolerances.push_back(tolerances[5]);
            tolerances.push_back(-3);
            std::map<std::int32_t, AnswerPair> swept;
            for (const std::int32_t t : tolerances) {
                swept.try_emplace(t, scanLongestWindow(t));
            }
            for (const std::size_t batch : {1UL, 2UL, 7UL, 64UL, 1000UL}) {
                Answerer answerer(kAnswerTableCapacity, true);
                answerer->prepare();
                for (std::size_t first = 0; first < tolerances.size(); first += batch) {
                    const std::size_t end = std::min(tolerances.size(), first + batch);
                    std::vector<QueryAnswerer::Plan> plans;
                    std::map<std::int32_t, AnswerPair> sweeps;
                    for (std::size_t i = first; i < end; ++i) {
                        plans.push_back(answerer->plan(tolerances[i]));
                        if (plans.back().swept && !sweeps.contains(tolerances[i])) {
                            sweeps[tolerances[i]] =
                                activeBulkWindowOps().sweep(tolerances[i], plans.back().stopLength);
                        }
                    }
                    for (std::size_t i = first; i < end; ++i) {
                        const std::int32_t t = tolerances[i];
                        const auto found = sweeps.find(t);
                        const AnswerPair got =
                            answerer->take(t, plans[i - first],
                                           found != sweeps.end() ? found->second : AnswerPair{});
                        ASSERT_EQ(got, swept.at(t))
                            << tools::shapeName(shape) << " " << testing::orderName(order)
                            << " batch " << batch << " query " << i << " tolerance " << t;
                    }
                }
                expectTableSound(answerer->table());
            }
        }
    }
}

}  // namespace
}  // namespace stable_stretch
