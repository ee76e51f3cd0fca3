// Every kernel variant this processor runs: its bulk operations against the single queue
// steps they stand for, and its sweep against brute force and the single-step sweep.

#include "window/bulk_window_dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "input_shapes.hpp"
#include "support/brute_force.hpp"
#include "support/owned_queue.hpp"
#include "support/reference_scan.hpp"
#include "support/single_step_scan.hpp"
#include "support/value_limits.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

// Googletest finds PrintTo by argument-dependent lookup, so failure messages for a parameter print
// the variant's name rather than a bare pointer value.
void PrintTo(const BulkWindowOps* ops, std::ostream* os) { *os << ops->name; }

namespace {

using testing::bruteForceLongestWindow;
using testing::loadSequence;

using testing::kBandHigh;
using testing::kBandLow;
using testing::kIntMax;
using testing::kIntMin;

// Runs each test once per variant: the parameter points to one variant's operations, and ops()
// dereferences it so that test bodies call the variant's kernels directly.
class BulkWindowOpsTest : public ::testing::TestWithParam<const BulkWindowOps*> {
protected:
    static const BulkWindowOps& ops() { return *GetParam(); }
};

// Names each instantiated test after its variant. Googletest accepts only letters, digits and
// underscores in these names, and they must be unique across the supported variants.
std::string variantName(const ::testing::TestParamInfo<const BulkWindowOps*>& info) {
    return info.param->name;
}

// Compares only the levels below top, since entries at or above it are left over from earlier
// rounds and mean nothing. An ASSERT here returns only from this helper, so the caller checks
// HasFatalFailure itself.
void expectLevelsEqual(const MinMaxStack& got, const MinMaxStack& want, const char* which) {
    ASSERT_EQ(got.top, want.top) << which;
    for (std::int32_t level = 0; level < want.top; ++level) {
        ASSERT_EQ(got.values[level], want.values[level]) << which << " level " << level;
        ASSERT_EQ(got.maxima[level], want.maxima[level]) << which << " level " << level;
        ASSERT_EQ(got.minima[level], want.minima[level]) << which << " level " << level;
    }
}

// Two queues, one driven by a bulk operation and one by the single steps it stands for,
// from the same state: some pushes and pops, so that both stacks hold values, or either
// is empty.
class QueuePair {
public:
    // Every operation of a round stays far below this many levels.
    static constexpr std::int32_t kLevels = 4096;

    // Each queue owns its own kLevels levels, so the bulk operation and the single steps never
    // share storage and cannot mask one another's writes.
    QueuePair()
        : bulk_(std::make_unique<testing::OwnedQueue>(kLevels)),
          steps_(std::make_unique<testing::OwnedQueue>(kLevels)) {}

    WindowQueue& bulk() { return **bulk_; }
    WindowQueue& steps() { return **steps_; }

    // Resets both queues by zeroing their tops, leaving stale values in place, then applies 0 to
    // 59 operations. About two in three of these are pushes and the rest are front pops. Each
    // value is drawn once and given to both queues, so they leave here in the same state.
    void randomState(std::mt19937& random, std::int32_t spread) {
        (*bulk_)->front.top = 0;
        (*bulk_)->back.top = 0;
        (*steps_)->front.top = 0;
        (*steps_)->back.top = 0;
        // random() % 60 gives 0 to 59, so some rounds start from an empty queue.
        const int operations = static_cast<int>(random() % 60);
        for (int i = 0; i < operations; ++i) {
            if (random() % 3 != 0) {
                const std::int32_t value = randomValue(random, spread);
                (*bulk_)->pushBack(value);
                (*steps_)->pushBack(value);
            } else {
                (*bulk_)->popFront();
                (*steps_)->popFront();
            }
        }
    }

    // Both stacks are checked, since a bulk operation may leave the right window in the wrong
    // split between front and back.
    void expectSame() const {
        expectLevelsEqual((*bulk_)->front, (*steps_)->front, "front");
        expectLevelsEqual((*bulk_)->back, (*steps_)->back, "back");
    }

    // Small values make ties and windows within the tolerance common; a spread of 0 means
    // any 32-bit value, far outside the band, where the two must still agree exactly.
    static std::int32_t randomValue(std::mt19937& random, std::int32_t spread) {
        // Spread 0 takes the whole 32-bit draw, so negative values and both extremes can occur.
        if (spread == 0) {
            return static_cast<std::int32_t>(random());
        }
        // Draws a value from 0 to spread - 1; with spread 3, the values are 0, 1 or 2.
        return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(spread));
    }

private:
    std::unique_ptr<testing::OwnedQueue> bulk_;
    std::unique_ptr<testing::OwnedQueue> steps_;
};

std::vector<std::int32_t> randomValues(std::mt19937& random, std::size_t count,
                                       std::int32_t spread) {
    std::vector<std::int32_t> values(count);
    for (std::int32_t& value : values) {
        value = QueuePair::randomValue(random, spread);
    }
    return values;
}

// One draw in five takes a class value (the minimum, a large negative, -1, 0 or the maximum);
// otherwise it follows the same spread as the values, so a tolerance lands near the windows'
// ranges.
std::int32_t randomTolerance(std::mt19937& random, std::int32_t spread) {
    static const std::int32_t kSpecial[] = {kIntMin, -2000000000, -1, 0, kIntMax};
    if (random() % 5 == 0) {
        return kSpecial[random() % std::size(kSpecial)];
    }
    return spread == 0 ? static_cast<std::int32_t>(random())
                       : static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(spread));
}

// Each round builds a fresh random state, runs one bulk operation on one queue and its single
// steps on the other, then compares every live level. The round number modulo 4 picks grow, slide,
// move or pops in turn.
TEST_P(BulkWindowOpsTest, BulkOperationsLeaveTheQueueAsSingleStepsWould) {
    const std::uint32_t seed = 77;
    std::mt19937 random(seed);
    QueuePair queues;
    for (int round = 0; round < 3000; ++round) {
        // Draws a spread from 0 to 11, where 0 means full-range values.
        const std::int32_t spread = static_cast<std::int32_t>(random() % 12);
        queues.randomState(random, spread);
        const std::vector<std::int32_t> values = randomValues(random, 1 + random() % 70, spread);
        const auto count = static_cast<std::int32_t>(values.size());
        const std::int32_t tolerance = randomTolerance(random, spread);
        WindowQueue& steps = queues.steps();
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        switch (round % 4) {
            case 0: {  // grow
                // The value that first pushes the range past the tolerance stays pushed but is not
                // counted. So grow must leave it on the back stack too and return only the values
                // kept before it.
                std::int32_t kept = 0;
                while (kept < count) {
                    steps.pushBack(values[static_cast<std::size_t>(kept)]);
                    if (steps.windowRange() > tolerance) {
                        break;
                    }
                    ++kept;
                }
                ASSERT_EQ(ops().grow(queues.bulk(), values.data(), count, tolerance), kept);
                break;
            }
            case 1: {  // slide
                // Slide pushes one value and pops one from the front while the window stays over
                // the tolerance. It stops while the front stack still has levels, so no pop here
                // ever needs a move.
                std::int32_t taken = 0;
                while (taken < count && steps.front.top > 0) {
                    steps.pushBack(values[static_cast<std::size_t>(taken)]);
                    if (steps.windowRange() <= tolerance) {
                        steps.back.top--;  // a step the slide leaves to a grow
                        break;
                    }
                    steps.popFront();
                    ++taken;
                }
                ASSERT_EQ(ops().slide(queues.bulk(), values.data(), count, tolerance), taken);
                break;
            }
            case 2: {  // move, onto an empty front
                // Empties the front one level at a time, while the bulk queue's front is cleared
                // by zeroing its top. Both then start the move from the same empty front.
                while (steps.front.top > 0) {
                    steps.front.pop();
                }
                queues.bulk().front.top = 0;
                // Popping the back and pushing onto the front reverses the order. The oldest value
                // ends on top of the front, and each level's maxima and minima are rebuilt from
                // the values below it.
                while (steps.back.top > 0) {
                    steps.front.push(steps.back.pop());
                }
                ops().moveBackToFront(queues.bulk());
                break;
            }
            default: {  // pops, through moves
                // One to four pops, enough to empty the front stack and force the move that
                // popFront makes on an empty front.
                const std::int32_t pops = 1 + static_cast<std::int32_t>(random() % 4);
                for (std::int32_t i = 0; i < pops; ++i) {
                    steps.popFront();
                    ops().popFront(queues.bulk());
                }
                break;
            }
        }
        queues.expectSame();
        // ASSERTs inside expectLevelsEqual only leave that helper, so this stops the round loop
        // after the first mismatch.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Small sequences against the answer by definition: ties, runs, the band's edges and every
// tolerance class; short enough that every partial vector and every run boundary occurs.
TEST_P(BulkWindowOpsTest, SweepMatchesBruteForce) {
    const std::uint32_t seed = 20261212;
    std::mt19937 random(seed);
    // Values at the band's two edges and around zero, so that ranges reach exactly 2000000000 and
    // ties at the edges are common.
    const std::vector<std::int32_t> edges{kBandLow, kBandLow + 1,  -1,       0,
                                          1,        kBandHigh - 1, kBandHigh};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = 1 + random() % 70;
        std::vector<std::int32_t> values(length);
        const std::int32_t spread = 1 + static_cast<std::int32_t>(random() % 8);
        for (std::int32_t& v : values) {
            // Every fourth round draws only edge values; the others draw from 0 to spread - 1,
            // with spread from 1 to 8.
            v = round % 4 == 3 ? edges[random() % edges.size()]
                               : QueuePair::randomValue(random, spread);
        }
        loadSequence(values);
        // Covers each tolerance class: far below zero, -1, 0, small values that splits and ties
        // decide, one random small value, and values just under, at and above the widest in-band
        // range.
        for (const std::int32_t t :
             {kIntMin, -2000000001, -2000000000, -1, 0, 1, 2, 3,
              static_cast<std::int32_t>(random() % 10), 1999999999, 2000000000, kIntMax}) {
            // A stop length of kIntMax never cuts the sweep short. The queue must be left empty
            // each time, since every sweep shares windowQueue() with the next query.
            ASSERT_EQ(ops().sweep(t, kIntMax), bruteForceLongestWindow(values, t))
                << "seed " << seed << " round " << round << " tolerance " << t;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

// Values far outside the band: the answers are meaningless there, but the bulk sweep must be
// exactly the single-step sweep, wrapped ranges and sentinels included. Runs of values all
// beyond one edge of the band are where an empty stack's sentinel decides a window's extrema.
TEST_P(BulkWindowOpsTest, SweepIsTheSingleStepSweepForAnyValues) {
    const std::uint32_t seed = 5;
    std::mt19937 random(seed);
    // A value within 3 of the centre, clamped to the 32-bit range. For example, a centre of
    // kIntMin + 3 gives kIntMin through kIntMin + 6.
    const auto near = [&random](std::int64_t centre) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            centre + static_cast<std::int64_t>(random() % 7) - 3, kIntMin, kIntMax));
    };
    for (int round = 0; round < 3000; ++round) {
        // Five value regimes in turn, each meant to reach a different part of the sentinel and
        // wrap-around behaviour.
        const int regime = round % 5;
        std::vector<std::int32_t> values(1 + random() % 90);
        for (std::int32_t& v : values) {
            switch (regime) {
                case 0:  // anything
                    v = static_cast<std::int32_t>(random());
                    break;
                case 1:  // below the band
                    v = near(std::int64_t{kIntMin} + 3);
                    break;
                case 2:  // above the band
                    v = near(std::int64_t{kIntMax} - 3);
                    break;
                case 3:  // at and just beyond the band's edges
                    v = near(random() % 2 == 0 ? kBandLow : kBandHigh);
                    break;
                default:  // the extremes among small values
                    // One value in four is an extreme, either minimum or maximum; the rest are 0,
                    // 1 or 2. Each window mixes a tiny spread with ranges that wrap.
                    v = random() % 4 == 0 ? (random() % 2 == 0 ? kIntMin : kIntMax)
                                          : static_cast<std::int32_t>(random() % 3);
            }
        }
        loadSequence(values);
        for (int query = 0; query < 6; ++query) {
            // Regime 0 takes tolerances from the full 32-bit range; the others take from 0 to 7 or
            // a class value.
            const std::int32_t t = randomTolerance(random, regime == 0 ? 0 : 8);
            ASSERT_EQ(ops().sweep(t, kIntMax), testing::singleStepScanLongestWindow(t))
                << "seed " << seed << " round " << round << " tolerance " << t;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

// The leftmost window of exactly `length` values within `tolerance`, or (1, 0).
AnswerPair bruteForceFirstWindowOfLength(const std::vector<std::int32_t>& values,
                                         std::int32_t tolerance, std::size_t length) {
    // Tries each start from the left and copies its window. A window of `length` values qualifies
    // when the brute-force longest window within it is the whole of it, (1, length).
    for (std::size_t first = 0; first + length <= values.size(); ++first) {
        const std::vector<std::int32_t> window(
            values.begin() + static_cast<std::ptrdiff_t>(first),
            values.begin() + static_cast<std::ptrdiff_t>(first + length));
        // For example, with values {5, 1, 2}, tolerance 1 and length 2: {5, 1} has range 4 and
        // fails, while {1, 2} fits, giving (2, 3).
        if (bruteForceLongestWindow(window, tolerance) ==
            AnswerPair{1, static_cast<std::int32_t>(length)}) {
            // The answer is 1-based, in the same form as the sweep's.
            return {static_cast<std::int32_t>(first + 1),
                    static_cast<std::int32_t>(first + length)};
        }
    }
    // (1, 0) means no window of that length fits.
    return {1, 0};
}

// Stopped at a length no longer than the best, the sweep yields the leftmost window of
// that length; at any greater length, the whole answer.
TEST_P(BulkWindowOpsTest, SweepStopsAtTheLengthAsked) {
    const std::uint32_t seed = 31;
    std::mt19937 random(seed);
    for (int round = 0; round < 1500; ++round) {
        const std::vector<std::int32_t> values =
            randomValues(random, 1 + random() % 50, 1 + static_cast<std::int32_t>(random() % 6));
        loadSequence(values);
        const auto t = static_cast<std::int32_t>(random() % 6);
        const AnswerPair whole = bruteForceLongestWindow(values, t);
        // The length of the longest fitting window, from its 1-based first and last.
        const std::int32_t best = whole.last - whole.first + 1;
        // Stops from 1 to one past the best. Shorter stops must yield the leftmost window of
        // exactly that length. Stops at or past the best must yield the full answer, the last one
        // checking that the sweep does not stop early when the length is never reached.
        for (std::int32_t stop = 1; stop <= best + 1; ++stop) {
            const AnswerPair want = stop >= best ? whole
                                                 : bruteForceFirstWindowOfLength(
                                                       values, t, static_cast<std::size_t>(stop));
            ASSERT_EQ(ops().sweep(t, stop), want)
                << "seed " << seed << " round " << round << " tolerance " << t << " stop " << stop;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

// The least range of the windows of `length` values starting before `starts`, by definition.
std::int32_t bruteForceLeastRange(const std::vector<std::int32_t>& values, std::size_t length,
                                  std::size_t starts) {
    // Stays kIntMax when no window of `length` starts before `starts`, for example when length
    // exceeds the size.
    std::int32_t least = kIntMax;
    for (std::size_t first = 0; first < starts && first + length <= values.size(); ++first) {
        const auto window =
            std::minmax_element(values.begin() + static_cast<std::ptrdiff_t>(first),
                                values.begin() + static_cast<std::ptrdiff_t>(first + length));
        least = std::min(least, *window.second - *window.first);
    }
    return least;
}

// Tries every length from 0 to one past the size, and several start limits including 0 and
// kIntMax. Both limits' empty cases must give kIntMax.
TEST_P(BulkWindowOpsTest, LeastWindowRangeMatchesBruteForce) {
    const std::uint32_t seed = 8;
    std::mt19937 random(seed);
    for (int round = 0; round < 400; ++round) {
        // One round in three uses values up to 999, so ranges are rarely tied; the others use very
        // small spreads, where ties are everywhere.
        const std::vector<std::int32_t> values =
            randomValues(random, 1 + random() % 80,
                         round % 3 == 0 ? 1000 : 1 + static_cast<std::int32_t>(random() % 9));
        loadSequence(values);
        const auto size = static_cast<std::int32_t>(values.size());
        for (std::int32_t length = 0; length <= size + 1; ++length) {
            for (const std::int32_t starts :
                 {0, 1, 2, 3, static_cast<std::int32_t>(random() % 40), size, kIntMax}) {
                const std::int32_t want =
                    length <= 0 || starts <= 0
                        ? kIntMax
                        : bruteForceLeastRange(values, static_cast<std::size_t>(length),
                                               static_cast<std::size_t>(starts));
                ASSERT_EQ(ops().leastWindowRange(length, starts), want)
                    << "seed " << seed << " round " << round << " length " << length << " starts "
                    << starts;
                ASSERT_EQ(windowQueue().front.top, 0);
                ASSERT_EQ(windowQueue().back.top, 0);
            }
        }
    }
}

// At full capacity against monotonic deques over the same fixed-length windows.
TEST_P(BulkWindowOpsTest, LeastWindowRangeAtFullCapacity) {
    const std::uint64_t seed = 3;
    for (const tools::Shape shape : tools::kAllShapes) {
        const std::vector<std::int32_t> values =
            tools::makeSequence(shape, tools::kFullLength, seed);
        loadSequence(values);
        for (const std::int32_t length : {2, 17, 33, 369, 40000, tools::kFullLength}) {
            // Monotonic deques of indices: largest keeps values in decreasing order and smallest
            // in increasing order, so each front holds the maximum or the minimum of the current
            // window.
            std::deque<std::size_t> largest;
            std::deque<std::size_t> smallest;
            std::int32_t want = kIntMax;
            for (std::size_t i = 0; i < values.size(); ++i) {
                while (!largest.empty() && values[largest.back()] <= values[i]) {
                    largest.pop_back();
                }
                while (!smallest.empty() && values[smallest.back()] >= values[i]) {
                    smallest.pop_back();
                }
                largest.push_back(i);
                smallest.push_back(i);
                const auto length64 = static_cast<std::size_t>(length);
                // Indices enter one per step, so at most one can leave the window of `length`
                // values ending at i. A single front pop per deque therefore suffices.
                if (largest.front() + length64 <= i) {
                    largest.pop_front();
                }
                if (smallest.front() + length64 <= i) {
                    smallest.pop_front();
                }
                // A window is complete from i = length - 1 on; with length 2, the first window is
                // indices 0 and 1.
                if (i + 1 >= length64) {
                    want = std::min(want, values[largest.front()] - values[smallest.front()]);
                }
            }
            ASSERT_EQ(ops().leastWindowRange(length, kIntMax), want)
                << tools::shapeName(shape) << " length " << length;
        }
    }
}

// Block extrema against a plain loop: every block length a vector can straddle, short last
// blocks, and values at the ends of the 32-bit range, which no fill may pass for.
TEST_P(BulkWindowOpsTest, BlockExtremaMatchAPlainLoop) {
    const std::uint32_t seed = 64;
    std::mt19937 random(seed);
    for (int round = 0; round < 600; ++round) {
        // Full-range values, one in eight then replaced by an extreme. A block holding only
        // kIntMin or only kIntMax shows whether a fill value leaks into the result.
        std::vector<std::int32_t> values = randomValues(random, 1 + random() % 300, 0);
        for (std::int32_t& v : values) {
            if (random() % 8 == 0) {
                v = random() % 2 == 0 ? kIntMin : kIntMax;
            }
        }
        const auto count = static_cast<std::int32_t>(values.size());
        for (const std::int32_t blockLength : {1, 3, 16, 17, 64, 100, 1000}) {
            // Rounds up: 300 values in blocks of 17 make 18 blocks, the last holding 11 values.
            const std::size_t blocks = (values.size() + static_cast<std::size_t>(blockLength) - 1) /
                                       static_cast<std::size_t>(blockLength);
            std::vector<std::int32_t> blockMin(blocks);
            std::vector<std::int32_t> blockMax(blocks);
            const ValueRange whole = ops().blockExtrema(values.data(), count, blockLength,
                                                        blockMin.data(), blockMax.data());
            for (std::size_t b = 0; b < blocks; ++b) {
                const auto first = values.begin() + static_cast<std::ptrdiff_t>(b) * blockLength;
                // The last block stops at the end of the values when fewer than blockLength
                // remain.
                const auto last =
                    values.end() - first <= blockLength ? values.end() : first + blockLength;
                const auto extremes = std::minmax_element(first, last);
                ASSERT_EQ(blockMin[b], *extremes.first)
                    << "seed " << seed << " round " << round << " block " << b;
                ASSERT_EQ(blockMax[b], *extremes.second)
                    << "seed " << seed << " round " << round << " block " << b;
            }
            // The returned whole range must also match the extremes of all the values.
            const auto extremes = std::minmax_element(values.begin(), values.end());
            ASSERT_EQ(whole.smallest, *extremes.first) << "seed " << seed << " round " << round;
            ASSERT_EQ(whole.largest, *extremes.second) << "seed " << seed << " round " << round;
        }
    }
}

// Full-capacity sequences of every shape against the step-by-step reference sweep.
TEST_P(BulkWindowOpsTest, SweepMatchesTheReferenceAtFullCapacity) {
    const std::uint64_t seed = 42;
    for (const tools::Shape shape : tools::kGridShapes) {
        loadSequence(tools::makeSequence(shape, tools::kFullLength, seed));
        // Sixteen tolerances chosen for each shape, checked against the reference sweep, one value
        // step at a time.
        for (const std::int32_t t : tools::makeTolerances(shape, 16, seed)) {
            ASSERT_EQ(ops().sweep(t, kIntMax), testing::referenceScanLongestWindow(t))
                << tools::shapeName(shape) << " seed " << seed << " tolerance " << t;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

// One instantiation per variant that this processor supports, each named by variantName.
INSTANTIATE_TEST_SUITE_P(Variants, BulkWindowOpsTest,
                         ::testing::ValuesIn(supportedBulkWindowOps().begin(),
                                             supportedBulkWindowOps().end()),
                         variantName);

TEST(BulkWindowDispatchTest, PlainIsAlwaysThereAndTheFastestRuns) {
    const auto supported = supportedBulkWindowOps();
    ASSERT_FALSE(supported.empty());
    // The plain variant is first in the supported list, and the active operations are its last
    // entry.
    EXPECT_EQ(supported.front()->variant, SweepVariant::plain);
    EXPECT_EQ(&activeBulkWindowOps(), supported.back());
}

}  // namespace
}  // namespace stable_stretch
