// Every kernel variant's sweep over a grid of shapes and tolerances, and at window lengths
// around every switch between its methods, against the single-step sweep and brute force.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "input_shapes.hpp"
#include "support/brute_force.hpp"
#include "support/single_step_scan.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {
namespace {

using testing::bruteForceLongestWindow;
using testing::loadSequence;
using testing::singleStepScanLongestWindow;

constexpr std::int32_t kNoStop = std::numeric_limits<std::int32_t>::max();

class SweepGridTest : public ::testing::TestWithParam<const BulkWindowOps*> {
protected:
    static const BulkWindowOps& ops() { return *GetParam(); }

    // The variant's sweep against `want`, with the queue handed back empty.
    static void expectSweep(std::int32_t tolerance, const AnswerPair& want,
                            const std::string& where) {
        ASSERT_EQ(ops().sweep(tolerance, kNoStop), want) << where << " tolerance " << tolerance;
        ASSERT_EQ(windowQueue().front.top, 0) << where;
        ASSERT_EQ(windowQueue().back.top, 0) << where;
    }
};

std::string variantName(const ::testing::TestParamInfo<const BulkWindowOps*>& info) {
    return info.param->name;
}

// Every shape at every grid tolerance, and at tolerances scaled to the short sequence, at
// lengths that end partial vectors in every way.
TEST_P(SweepGridTest, GridMatchesBruteForceAndTheSingleStepSweep) {
    for (const tools::Shape shape : tools::kGridShapes) {
        for (const std::size_t length : {std::size_t{1}, std::size_t{37}, std::size_t{2003}}) {
            const std::vector<std::int32_t> values = tools::makeSequence(shape, length, 9);
            loadSequence(values);
            std::vector<std::int32_t> tolerances(std::begin(tools::kGridTolerances),
                                                 std::end(tools::kGridTolerances));
            for (const std::int32_t scale : {1, 3, 30, 300, 3000, 30000}) {
                tolerances.push_back(scale * 997);
            }
            for (const std::int32_t t : tolerances) {
                const std::string where =
                    std::string(tools::shapeName(shape)) + " length " + std::to_string(length);
                const AnswerPair want = bruteForceLongestWindow(values, t);
                ASSERT_EQ(singleStepScanLongestWindow(t), want) << where << " tolerance " << t;
                expectSweep(t, want, where);
            }
        }
    }
}

// Window lengths around each place where a sweep may change method: every short length, and
// a few either side of each power of two up to 2^17. A sawtooth of ramps of `ramp` values
// climbing 1 a step, at tolerance w - 1, has best windows of w values that only slide; the
// same with noise has windows that grow and shrink around w; a rising curve has a window that
// keeps growing through w.
std::vector<std::int32_t> switchLengths() {
    std::vector<std::int32_t> lengths;
    for (std::int32_t w = 1; w <= 72; ++w) {
        lengths.push_back(w);
    }
    for (std::int32_t power = 128; power <= 131072; power *= 2) {
        for (std::int32_t w = power - 2; w <= power + 2; ++w) {
            lengths.push_back(w);
        }
    }
    return lengths;
}

TEST_P(SweepGridTest, WindowLengthsAroundEverySwitch) {
    std::mt19937 random(15);
    for (const std::int32_t w : switchLengths()) {
        const std::int32_t ramp = w + 1 + static_cast<std::int32_t>(random() % 3);
        const std::size_t length = static_cast<std::size_t>(ramp) * 4 + random() % 50;
        std::vector<std::int32_t> sawtooth(length);
        std::vector<std::int32_t> noisy(length);
        std::vector<std::int32_t> rising(length);
        for (std::size_t i = 0; i < length; ++i) {
            sawtooth[i] = static_cast<std::int32_t>(i % static_cast<std::size_t>(ramp));
            noisy[i] = sawtooth[i] + static_cast<std::int32_t>(random() % 3);
            // 4 sqrt(w i), whose slope 2 sqrt(w / i) gives the window at tolerance w a length
            // of sqrt(w i) / 2: it grows past w near the end, at i = 4w.
            rising[i] = static_cast<std::int32_t>(
                4.0 * std::sqrt(static_cast<double>(w) * static_cast<double>(i)));
        }
        for (const auto* values : {&sawtooth, &noisy, &rising}) {
            loadSequence(*values);
            for (const std::int32_t t : {w - 2, w - 1, w, 3 * w + 7}) {
                const std::string where = "window " + std::to_string(w) + " length " +
                                          std::to_string(length) + " case " +
                                          std::to_string(values == &sawtooth ? 0
                                                         : values == &noisy  ? 1
                                                                             : 2);
                const AnswerPair want =
                    w <= 300 ? bruteForceLongestWindow(*values, t) : singleStepScanLongestWindow(t);
                expectSweep(t, want, where);
            }
        }
    }
}

// Random sequences whose best windows keep changing length: trends with noise at random
// tolerances, so that grows and slides mix in every proportion.
TEST_P(SweepGridTest, MixedGrowsAndSlides) {
    std::mt19937 random(2027);
    for (int round = 0; round < 300; ++round) {
        const std::size_t length = 1 + random() % 3000;
        const auto slope = static_cast<std::int32_t>(random() % 40);
        const auto noise = 1 + static_cast<std::int32_t>(random() % 200);
        std::vector<std::int32_t> values(length);
        std::int32_t at = 0;
        for (std::int32_t& v : values) {
            at += slope + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(noise));
            v = at - static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(noise));
        }
        // Rising, then the same falling: trends run either way.
        for (const bool falling : {false, true}) {
            if (falling) {
                for (std::int32_t& v : values) {
                    v = -v;
                }
            }
            loadSequence(values);
            for (int query = 0; query < 6; ++query) {
                const auto t = static_cast<std::int32_t>(
                    random() % (static_cast<std::uint64_t>(noise + slope) * 64U));
                expectSweep(t, bruteForceLongestWindow(values, t),
                            "round " + std::to_string(round) + (falling ? " falling" : ""));
            }
        }
    }
}

// Long windows over values outside the band: the answers mean nothing there, but every
// method must give way to the queue's own ranges, whichever method entered the values.
TEST_P(SweepGridTest, LongWindowsOutsideTheBandAreTheSingleStepSweep) {
    std::mt19937 random(404);
    for (int round = 0; round < 60; ++round) {
        const std::size_t length = 200 + random() % 3000;
        const std::size_t outside = random() % length;  // where the band is left
        const auto step = static_cast<std::int32_t>(1 + random() % 1000);
        std::vector<std::int32_t> values(length);
        for (std::size_t i = 0; i < length; ++i) {
            // A slow rise, so that windows grow long, then a jump beyond an edge of the band.
            const auto rise = static_cast<std::int32_t>(i) * step;
            values[i] = i < outside ? rise
                                    : (round % 2 == 0 ? 2000000000 - static_cast<std::int32_t>(i)
                                                      : -2000000000 + rise);
        }
        loadSequence(values);
        for (int query = 0; query < 4; ++query) {
            const auto t = static_cast<std::int32_t>(
                random() % (static_cast<std::uint32_t>(step) * (1U + random() % 400U)));
            expectSweep(t, singleStepScanLongestWindow(t), "round " + std::to_string(round));
        }
    }
}

// Trends that run one way throughout and leap beyond an edge of the band partway, going on
// the same way there: the long windows enter those values and may move them onto front,
// where no extrema of theirs are kept, and the band check must still see them.
TEST_P(SweepGridTest, TrendsBeyondTheBandAreTheSingleStepSweep) {
    std::mt19937 random(409);
    for (int round = 0; round < 60; ++round) {
        const auto length = static_cast<std::int32_t>(200 + random() % 3000);
        const auto outside = static_cast<std::int32_t>(
            random() % static_cast<std::uint32_t>(length));  // where it leaps
        const auto step = static_cast<std::int32_t>(1 + random() % 1000);
        const bool rising = round % 2 == 0;
        std::vector<std::int32_t> values(static_cast<std::size_t>(length));
        for (std::int32_t i = 0; i < length; ++i) {
            const std::int32_t value = i < outside ? i * step : 2000000000 - (length - i);
            values[static_cast<std::size_t>(i)] = rising ? value : -value;
        }
        loadSequence(values);
        for (int query = 0; query < 4; ++query) {
            const auto t = static_cast<std::int32_t>(
                random() % (static_cast<std::uint32_t>(step) * (1U + random() % 400U)));
            expectSweep(t, singleStepScanLongestWindow(t), "round " + std::to_string(round));
        }
    }
}

// Ramps whose windows slide steadily and now and then grow, with single values just beyond
// an edge of the band here and there: the method that meets such a value may not be the one
// that entered it.
TEST_P(SweepGridTest, StraysOutsideTheBandAreTheSingleStepSweep) {
    std::mt19937 random(405);
    for (int round = 0; round < 200; ++round) {
        const std::size_t length = 500 + random() % 4000;
        const auto ramp = static_cast<std::int32_t>(70 + random() % 200);
        std::vector<std::int32_t> values(length);
        std::int32_t lift = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (i % static_cast<std::size_t>(ramp) == 0 && random() % 3 == 0) {
                lift += static_cast<std::int32_t>(random() % 5);  // longer windows later on
            }
            values[i] =
                static_cast<std::int32_t>(i % static_cast<std::size_t>(ramp)) * 8 / (8 + lift);
            if (random() % 700 == 0) {
                values[i] = random() % 2 == 0
                                ? 1000000001 + static_cast<std::int32_t>(random() % 9)
                                : -1000000001 - static_cast<std::int32_t>(random() % 9);
            }
        }
        loadSequence(values);
        for (const std::int32_t t : {ramp / 2, ramp - 2, ramp + 5, 1000000000, 2000000005}) {
            expectSweep(t, singleStepScanLongestWindow(t), "round " + std::to_string(round));
        }
    }
}

// A run of equal values beyond the band that only the queue's cycles enter (the short
// windows hand over before it): the band check must still see it.
TEST_P(SweepGridTest, ValuesBeyondTheBandEnteredOnlyByTheQueue) {
    std::vector<std::int32_t> values = {-2, 1, 0, -2, 3, 0, 1, 3, 3, 3, 3, 3, 3, 3, -4};
    values.insert(values.end(), 14, 1077952576);
    values.push_back(1077952582);
    values.insert(values.end(), 9, -4);
    loadSequence(values);
    for (const std::int32_t t : {0, 4, 6, 100}) {
        expectSweep(t, singleStepScanLongestWindow(t), "tolerance " + std::to_string(t));
    }
}

// A window that grows through the whole sequence, which the long-window method may take in
// blocks of several vectors at once, with a run of values beyond the band at every place in
// turn: the band check must see them however they were entered.
TEST_P(SweepGridTest, ValuesBeyondTheBandInAWindowThatOnlyGrows) {
    std::vector<std::int32_t> values(400);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::int32_t>(i % 7);
    }
    for (std::size_t at = 0; at < values.size(); at += 11) {
        for (const std::size_t run : {std::size_t{1}, std::size_t{5}, std::size_t{23}}) {
            // Far beyond both edges in turn, the ranges wrap around.
            for (const std::int32_t beyond : {-1000000005, 1000000005, 1500000000}) {
                std::vector<std::int32_t> withRun = values;
                for (std::size_t i = at; i < at + run && i < withRun.size(); ++i) {
                    withRun[i] = beyond == 1500000000 && i % 2 == 1 ? -beyond : beyond;
                }
                loadSequence(withRun);
                for (const std::int32_t t : {0, 6, 1000000004, 2000000010, 2147483647}) {
                    expectSweep(t, singleStepScanLongestWindow(t),
                                std::to_string(run) + " values " + std::to_string(beyond) + " at " +
                                    std::to_string(at));
                }
            }
        }
    }
}

// The leftmost window of `stop` values within the tolerance, or the whole answer when none
// is that long: the window that never shrinks, on monotonic deques, stopped once its best
// length reaches `stop`.
AnswerPair stoppedSweep(const std::vector<std::int32_t>& values, std::int64_t tolerance,
                        std::int32_t stop) {
    std::deque<std::size_t> largest;
    std::deque<std::size_t> smallest;
    std::size_t left = 0;
    std::int32_t bestLength = 0;
    std::int32_t bestEnd = 0;
    for (std::size_t right = 0; right < values.size() && bestLength < stop; ++right) {
        while (!largest.empty() && values[largest.back()] <= values[right]) {
            largest.pop_back();
        }
        while (!smallest.empty() && values[smallest.back()] >= values[right]) {
            smallest.pop_back();
        }
        largest.push_back(right);
        smallest.push_back(right);
        if (std::int64_t{values[largest.front()]} - values[smallest.front()] > tolerance) {
            if (largest.front() == left) {
                largest.pop_front();
            }
            if (smallest.front() == left) {
                smallest.pop_front();
            }
            ++left;
        } else {
            ++bestLength;
            bestEnd = static_cast<std::int32_t>(right + 1);
        }
    }
    return {bestEnd - bestLength + 1, bestEnd};
}

// A rise that flattens (slope x sqrt(1000 i)), with noise below `noise`: windows that grow
// and slide in turn.
std::vector<std::int32_t> flatteningRise(std::mt19937& random, std::size_t length,
                                         std::int32_t slope, std::uint32_t noise) {
    std::vector<std::int32_t> values(length);
    for (std::size_t i = 0; i < length; ++i) {
        values[i] = static_cast<std::int32_t>(std::sqrt(static_cast<double>(i) * 1000.0) * slope) +
                    static_cast<std::int32_t>(random() % noise);
    }
    return values;
}

// Sweeps stopped at a length, where windows are long: the leftmost window of that length.
TEST_P(SweepGridTest, LongWindowsStopAtTheLengthAsked) {
    std::mt19937 random(406);
    for (int round = 0; round < 40; ++round) {
        const std::size_t length = 300 + random() % 3000;
        const auto slope = static_cast<std::int32_t>(1 + random() % 20);
        const std::vector<std::int32_t> values = flatteningRise(random, length, slope, 40);
        loadSequence(values);
        const auto t = static_cast<std::int32_t>(200 + random() % 3000);
        const AnswerPair whole = bruteForceLongestWindow(values, t);
        const std::int32_t best = whole.last - whole.first + 1;
        for (const std::int32_t stop : {1, 13, 63, 64, 65, 100, 257, best - 1, best, best + 1}) {
            if (stop < 1) {
                continue;
            }
            const AnswerPair want = stoppedSweep(values, t, stop);
            ASSERT_EQ(ops().sweep(t, stop), want)
                << "round " << round << " tolerance " << t << " stop " << stop;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

// Levels that no step of this sweep wrote (an earlier sweep's, or any) decide nothing: the
// queue's tables filled beforehand with extrema that make every window from them look over,
// or look as narrow as the newest values alone, on trends whose windows grow and slide in
// turn and run up to front's end.
TEST_P(SweepGridTest, LevelsNotWrittenByTheSweepAreNeverRead) {
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
    struct Poison {
        const char* name;
        std::int32_t largest;
        std::int32_t smallest;
    };
    const Poison poisons[] = {{"over", kHighest, kLowest}, {"narrow", kLowest, kHighest}};
    std::mt19937 random(2030);
    for (int round = 0; round < 80; ++round) {
        const std::size_t length = 500 + random() % 6000;
        const auto slope = static_cast<std::int32_t>(1 + random() % 30);
        const std::vector<std::int32_t> values = flatteningRise(random, length, slope, 50);
        loadSequence(values);
        const auto t = static_cast<std::int32_t>(100 + random() % 4000);
        const AnswerPair want = bruteForceLongestWindow(values, t);
        for (const Poison& poison : poisons) {
            for (MinMaxStack* stack : {&windowQueue().front, &windowQueue().back}) {
                const std::int32_t levels = stack->capacity + kTablePadding;
                std::fill(stack->maxima, stack->maxima + levels, poison.largest);
                std::fill(stack->minima, stack->minima + levels, poison.smallest);
            }
            expectSweep(t, want, "round " + std::to_string(round) + " poison " + poison.name);
        }
    }
}

// A trend from its steps: value i is the sum of step(0) to step(i).
template <class Step>
std::vector<std::int32_t> trendOf(std::int32_t length, Step step) {
    std::vector<std::int32_t> values;
    std::int32_t value = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        value += step(i);
        values.push_back(value);
    }
    return values;
}

// Loads `values` as they are, or turned upside down where `falling`; returns what it loaded.
std::vector<std::int32_t> loadTrend(std::vector<std::int32_t> values, bool falling) {
    if (falling) {
        for (std::int32_t& v : values) {
            v = -v;
        }
    }
    loadSequence(values);
    return values;
}

// A ramp climbing 1 a step, whose windows of w values at tolerance w - 1 only slide, with
// values repeated: a window holding r repeats is within the tolerance at w + r values. First
// `lead` repeats in a row, which make the sliding windows that follow over the tolerance by
// that much (enough for a test shared by several steps to tell), then lead + 1 repeats `apart`
// steps apart, where the window grows: at every offset from the start of a slide, a group of
// steps tested at once or a cycle of the queue. Rising and falling.
TEST_P(SweepGridTest, SlidingRampsGrowAtEveryOffset) {
    for (const std::int32_t w :
         {7, 8, 9, 10, 11, 12, 13, 20, 33, 63, 64, 65, 66, 67, 68, 100, 129, 130, 131}) {
        const std::int32_t length = 6 * w + 40;
        for (const std::int32_t lead : {0, 1, 4}) {
            for (std::int32_t at = 2 * w; at < 4 * w + 10; ++at) {
                for (const std::int32_t apart : {1, 2, 3, w / 2}) {
                    std::vector<std::int32_t> repeated(static_cast<std::size_t>(length), 0);
                    for (std::int32_t r = 0; r < lead; ++r) {
                        const std::int32_t place = w / 2 + r;
                        repeated[static_cast<std::size_t>(place)] = 1;
                    }
                    for (std::int32_t r = 0; r <= lead && at + r * apart < length; ++r) {
                        const std::int32_t place = at + r * apart;
                        repeated[static_cast<std::size_t>(place)] = 1;
                    }
                    const std::vector<std::int32_t> rising = trendOf(length, [&](std::int32_t i) {
                        return 1 - repeated[static_cast<std::size_t>(i)];
                    });
                    for (const bool falling : {false, true}) {
                        const std::vector<std::int32_t> values = loadTrend(rising, falling);
                        const std::string where =
                            "window " + std::to_string(w) + " lead " + std::to_string(lead) +
                            " repeats from " + std::to_string(at) + " apart " +
                            std::to_string(apart) + (falling ? ", falling" : "");
                        for (const std::int32_t t : {w - 1, w}) {
                            // Brute force where it is quick, else the single-step sweep it
                            // checks.
                            const AnswerPair want = w <= 40 ? bruteForceLongestWindow(values, t)
                                                            : singleStepScanLongestWindow(t);
                            expectSweep(t, want, where);
                        }
                    }
                }
            }
        }
    }
}

// Noise that puts every window of two or more values far over the tolerance, but for a first
// stretch of w equal values and, `gap` values later, a second of w + 1: the sweep slides the
// w-long window through the noise, in the long-window method and, from 2w slides on, in the
// queue's cycles, until the step that ends the second stretch grows. The noise just before it
// is far from the stretch, so a test shared by the steps before that one, were it to take in
// that value, would find its window over; at every gap, that step falls at every place in a
// group of steps and in a cycle.
TEST_P(SweepGridTest, NoisySlidesGrowAtEveryOffset) {
    constexpr std::int32_t kHigh = 1000000;
    constexpr std::int32_t kStretch = kHigh / 2;
    for (const std::int32_t w : {40, 100}) {
        for (std::int32_t gap = 1; gap < 2 * w + 160; ++gap) {
            std::vector<std::int32_t> values;
            const auto noise = [&](std::int32_t count) {
                for (std::int32_t i = 0; i < count; ++i) {
                    values.push_back(values.size() % 2 == 0 ? 0 : kHigh);
                }
            };
            noise(7);
            values.insert(values.end(), static_cast<std::size_t>(w), kStretch);
            noise(gap);
            const auto second = static_cast<std::int32_t>(values.size());
            values.insert(values.end(), static_cast<std::size_t>(w) + 1, kStretch);
            noise(6 * w);
            loadSequence(values);
            const std::string where = "window " + std::to_string(w) + " gap " + std::to_string(gap);
            const AnswerPair want{second + 1, second + w + 1};
            ASSERT_EQ(singleStepScanLongestWindow(10), want) << where;
            expectSweep(10, want, where);
        }
    }
}

// The same ramps ending at every place in a group of steps: the last steps of a sequence are
// taken one at a time, with a repeat among them or not.
TEST_P(SweepGridTest, SlidingRampsEndAtEveryOffset) {
    for (const std::int32_t w : {7, 9, 20, 64, 65, 130}) {
        for (std::int32_t length = 3 * w; length < 3 * w + 12; ++length) {
            for (const std::int32_t repeatFromEnd : {0, 1, 2, 3, 4, 5}) {
                std::vector<std::int32_t> values;
                std::int32_t value = 0;
                for (std::int32_t i = 0; i < length; ++i) {
                    value += repeatFromEnd > 0 && i == length - repeatFromEnd ? 0 : 1;
                    values.push_back(value);
                }
                loadSequence(values);
                const std::string where = "window " + std::to_string(w) + " length " +
                                          std::to_string(length) + " repeat " +
                                          std::to_string(repeatFromEnd) + " from the end";
                expectSweep(w - 1, bruteForceLongestWindow(values, w - 1), where);
            }
        }
    }
}

// A trend, two a step up (or down), that turns back once by a little, by about the tolerance
// or by a lot: windows of about w values slide along it, and the turn falls at every place in
// two of the queue's cycles (the second placement; the first for the shortest windows) and
// of a long window's front (the first, from 64 values on). Around the turn a window's range
// is that of its extrema again, not of its two ends, and the steps before the turn carry
// theirs: past a turn back by about the tolerance, the value before it decides.
TEST_P(SweepGridTest, TrendsTurnBackAtEveryOffset) {
    for (const std::int32_t w : {10, 30, 63, 64, 65, 100, 200}) {
        const std::int32_t length = 12 * w + 30;
        for (const std::int32_t from : {2 * w, 7 * w}) {
            for (std::int32_t at = from; at < from + 2 * w + 10; ++at) {
                for (const std::int32_t back : {1, 3, 2 * w - 2, 2 * w - 1, 2 * w, 4 * w}) {
                    const std::vector<std::int32_t> rising =
                        trendOf(length, [&](std::int32_t i) { return i == at ? -back : 2; });
                    for (const bool falling : {false, true}) {
                        const std::vector<std::int32_t> values = loadTrend(rising, falling);
                        const std::string where =
                            "window " + std::to_string(w) + " turn at " + std::to_string(at) +
                            " back " + std::to_string(back) + (falling ? ", falling" : "");
                        for (const std::int32_t t : {2 * w - 3, 2 * w - 2, 2 * w - 1}) {
                            const AnswerPair want = w <= 40 ? bruteForceLongestWindow(values, t)
                                                            : singleStepScanLongestWindow(t);
                            expectSweep(t, want, where);
                        }
                    }
                }
            }
        }
    }
}

// Windows that grow in runs and slide in runs of every length, stopped at every length from
// one on: the stop falls in every method, at every place in a group of steps, in runs of
// grows, of slides and where they mix.
TEST_P(SweepGridTest, WindowsStopAtEveryLength) {
    std::mt19937 random(407);
    for (int round = 0; round < 12; ++round) {
        const std::size_t length = 600 + random() % 1500;
        std::vector<std::int32_t> values(length);
        std::int32_t at = 0;
        for (std::int32_t& v : values) {
            // Flat stretches (grows) and steep ones (slides), of random lengths.
            const std::int32_t slope = (random() % 4 == 0) ? 5 : 0;
            at += slope + static_cast<std::int32_t>(random() % 2);
            v = round % 2 == 0 ? at : -at;
        }
        loadSequence(values);
        const auto t = static_cast<std::int32_t>(100 + random() % 200);
        const AnswerPair whole = bruteForceLongestWindow(values, t);
        const std::int32_t best = whole.last - whole.first + 1;
        for (std::int32_t stop = 1; stop <= best + 1; ++stop) {
            const AnswerPair want = stoppedSweep(values, t, stop);
            ASSERT_EQ(ops().sweep(t, stop), want)
                << "round " << round << " tolerance " << t << " stop " << stop;
            ASSERT_EQ(windowQueue().front.top, 0);
            ASSERT_EQ(windowQueue().back.top, 0);
        }
    }
}

// make_input and the benchmarks find every shape of the grid by its name.
TEST(GridShapesTest, EveryShapeIsFoundByItsName) {
    for (const tools::Shape shape : tools::kGridShapes) {
        EXPECT_EQ(tools::shapeFromName(tools::shapeName(shape)), shape) << tools::shapeName(shape);
    }
    EXPECT_EQ(tools::shapeFromName("curve"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Variants, SweepGridTest,
                         ::testing::ValuesIn(supportedBulkWindowOps().begin(),
                                             supportedBulkWindowOps().end()),
                         variantName);

}  // namespace
}  // namespace stable_stretch
