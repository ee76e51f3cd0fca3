#pragma once
// Long-window masks: how many steps of a vector of long-window steps grow, and the last of
// them, from the masks of independent range tests against front's extrema; O(width) a vector.
//
// The window is the two-stack queue's: a front block [first, end) whose extrema from each
// position to the block's end are stored, and a back from `end` on whose running extrema are
// a carry. Step j of a vector (its newest value at position right + j) tests the window from
// left + H(j), H(j) being the slides before it. Since a window's range only grows as its left
// end moves left, step j slides exactly when H(j) < e(j), e(j) counting the candidate left
// ends left + k (k below the vector's width) whose window is over the tolerance: a count of
// independent tests against front's stored extrema (a binary search near front's end). With
// H(0) = 0 and e never decreasing, H(j + 1) = min(0, min over i <= j of e(i) - i - 1) + j + 1,
// one prefix min; for a whole vector, only how many steps grow and the last of them matter,
// which the tests' masks give without it (bandSteps, candidateSteps). Vectors whose steps all
// slide, or all grow, need one compare instead, and a run of grows one test a block. On a
// trend, whose mixed vectors' counts change little from one to the next, a few tests around
// the last count decide a vector (bandAround), in a loop of their own (mixedRun).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "window/long_front.hpp"
#include "window/one_way_steps.hpp"
#include "window/sweep_state.hpp"

namespace stable_stretch::bulk {

template <class Lanes>
struct LongWindowMasks {
    using Vec = typename Lanes::Vec;
    static constexpr int kWidth = Lanes::kWidth;
    static constexpr int kHalf = kWidth / 2;
    using Front = LongFront<Lanes>;
    using Way = typename OneWaySteps<Lanes>::Way;

    // How many steps of a vector grow, and the last of them (-1 where none does).
    struct BandSteps {
        std::int32_t grown;
        int lastGrow;
    };

    // Lane j: the largest and the smallest of lanes 0 to j of `newest`. On a trend, where
    // the lanes run one way, one of them is the vector itself and the other its first lane,
    // which one comparison tells; else two prefix passes.
    static void prefixExtrema(Vec newest, int lanes, Vec& largest, Vec& smallest) {
        const Vec first = Lanes::broadcastFirst(newest);
        const Vec before = Lanes::shiftUpOne(newest, first);  // lane 0 compares with itself
        if (lanes == kWidth && Lanes::greater(before, newest) == 0) {
            largest = newest;
            smallest = first;
        } else if (lanes == kWidth && Lanes::greater(newest, before) == 0) {
            largest = first;
            smallest = newest;
        } else {
            largest = Lanes::prefixMax(newest);
            smallest = Lanes::prefixMin(newest);
        }
    }

    static Vec range(Vec frontMax, Vec frontMin, Vec stepMax, Vec stepMin) {
        return Lanes::wrappingSub(Lanes::max(frontMax, stepMax), Lanes::min(frontMin, stepMin));
    }
    // The window's range for candidate left end left + probe (lane by lane).
    static Vec rangeAt(Vec probe, Vec frontMax, Vec frontMin, Vec stepMax, Vec stepMin) {
        return range(Lanes::permute(probe, frontMax), Lanes::permute(probe, frontMin), stepMax,
                     stepMin);
    }

    // Front's extrema for left ends left to left + kWidth - 1; where front holds fewer, the
    // last it holds stands for the rest (a window from there is over whenever it is).
    static void loadFront(const Front& front, std::int32_t left, std::int32_t inFront,
                          Vec& frontMax, Vec& frontMin) {
        const std::int32_t* const maxima = front.maxima + (left - front.first);
        const std::int32_t* const minima = front.minima + (left - front.first);
        if (inFront >= kWidth) {
            frontMax = Lanes::load(maxima);
            frontMin = Lanes::load(minima);
            return;
        }
        const int held = static_cast<int>(inFront);
        const Vec index = Lanes::min(Lanes::laneIndex(), Lanes::broadcast(held - 1));
        frontMax = Lanes::permute(index, Lanes::loadFirst(maxima, held));
        frontMin = Lanes::permute(index, Lanes::loadFirst(minima, held));
    }

    // Part of e(j) for a front that holds kWidth left ends or more: a count of the
    // candidates over the tolerance among half of them (the first half from 0, the second
    // from kWidth / 2), each tested against every step at once, all of them independent.
    template <int kFirst>
    static Vec countOver(const std::int32_t* maxima, const std::int32_t* minima, Vec stepMax,
                         Vec stepMin, Vec limit) {
        const Vec one = Lanes::broadcast(1);
        Vec even = Lanes::broadcast(0);
        Vec odd = even;
        constexpr int kLast = kFirst + (kWidth + 1) / 2;
        for (int k = kFirst; k < kLast && k < kWidth; k += 2) {
            even = Lanes::addWhereGreater(
                even,
                range(Lanes::broadcast(maxima[k]), Lanes::broadcast(minima[k]), stepMax, stepMin),
                limit, one);
            if (k + 1 < kWidth) {
                odd =
                    Lanes::addWhereGreater(odd,
                                           range(Lanes::broadcast(maxima[k + 1]),
                                                 Lanes::broadcast(minima[k + 1]), stepMax, stepMin),
                                           limit, one);
            }
        }
        return Lanes::add(even, odd);
    }

    // e(j) by binary search over front's extrema in registers: the candidates below it are
    // over the tolerance.
    static Vec searchOver(Vec frontMax, Vec frontMin, Vec stepMax, Vec stepMin, Vec limit) {
        Vec over = Lanes::broadcast(0);
        for (int half = kWidth / 2; half >= 1; half /= 2) {
            const Vec probe = Lanes::add(over, Lanes::broadcast(half - 1));
            over =
                Lanes::addWhereGreater(over, rangeAt(probe, frontMax, frontMin, stepMax, stepMin),
                                       limit, Lanes::broadcast(half));
        }
        return Lanes::addWhereGreater(over, rangeAt(over, frontMax, frontMin, stepMax, stepMin),
                                      limit, Lanes::broadcast(1));
    }

    // The steps that grow, bit j for step j, from e(j): H(j + 1) - j - 1 by a prefix min; a
    // step grows where it falls below the step before.
    static std::uint32_t mixedGrows(Vec over) {
        const Vec stepNumber = Lanes::add(Lanes::laneIndex(), Lanes::broadcast(1));
        return grownSteps(Lanes::wrappingSub(over, stepNumber));
    }
    // The same from e(j) - j - 1.
    static std::uint32_t grownSteps(Vec excess) {
        const Vec zero = Lanes::broadcast(0);
        const Vec behind = Lanes::min(Lanes::prefixMin(excess), zero);
        return Lanes::greater(Lanes::shiftUpOne(behind, zero), behind);
    }

    // The steps that grow among `lanes`, from e(j) over the first half of the candidates, or
    // over all of them where half the steps slide (the first half then tells only that) or
    // where `whole` asks.
    static std::uint32_t candidateGrows(const std::int32_t* maxima, const std::int32_t* minima,
                                        Vec stepMax, Vec stepMin, Vec limit, int lanes,
                                        bool whole) {
        const Vec firstHalf = countOver<0>(maxima, minima, stepMax, stepMin, limit);
        const std::uint32_t grows = mixedGrows(firstHalf) & firstLaneBits(lanes);
        if (!whole && lanes - __builtin_popcount(grows) < kHalf) {
            return grows;
        }
        return mixedGrows(Lanes::add(firstHalf,
                                     countOver<kHalf>(maxima, minima, stepMax, stepMin, limit))) &
               firstLaneBits(lanes);
    }

    // How many steps of a whole vector grow, and the last of them, from the first kCount
    // candidates: over[k] has bit j where step j's window from left + k is over the
    // tolerance, every lane from its lowest, f_k, on (a window only widens with its step), and
    // f_k never decreases with k. So e(j) - j - 1 is least just before some f_k, where it is
    // k - f_k for the first k of that f_k, or at the last step, where it is at most
    // kCount - kWidth. The answer is exact where fewer than kCount steps slide (the count
    // e(j) stops at kCount, and no step's slides before it reach that); kCount = kWidth is
    // always exact.
    template <int kCount>
    static BandSteps candidateSteps(const std::int32_t* maxima, const std::int32_t* minima,
                                    Vec stepMax, Vec stepMin, Vec limit) {
        int least = kCount - kWidth;
        int at = kWidth - 1;
        for (int k = kCount - 1; k >= 0; --k) {  // downwards: the first k wins a tie
            const std::uint32_t over = Lanes::greater(
                range(Lanes::broadcast(maxima[k]), Lanes::broadcast(minima[k]), stepMax, stepMin),
                limit);
            const int first = __builtin_ctz(over | (1U << static_cast<unsigned>(kWidth)));
            const int excess = k - first;
            at = excess <= least ? first - 1 : at;
            least = excess <= least ? excess : least;
        }
        if (least >= 0) {
            return {0, -1};
        }
        return {-least, at};
    }

    // How many steps of a whole vector grow, and the last of them, where fewer than half do:
    // over[d] has bit j where step j's window from left + j - kHalf + 1 + d is over the
    // tolerance. Moving a left end right only narrows a window, so each mask holds the next
    // and lane j's count of candidates over is the number of masks with bit j. The least
    // count, d0, is the number of leading full masks: e(j) - j - 1 bottoms out at d0 - kHalf
    // (kHalf - d0 steps grow), first at the lowest lane missing from over[d0], the last grow.
    // No prefix pass and no count, so the next vector's loads wait on little.
    static BandSteps bandSteps(const std::int32_t* maxima, const std::int32_t* minima, Vec stepMax,
                               Vec stepMin, Vec limit) {
        constexpr std::uint32_t kAll = firstLaneBits(kWidth);
        std::uint32_t over[static_cast<std::size_t>(kHalf > 0 ? kHalf : 1)];
        std::uint32_t full = 0;  // bit d where over[d] holds every lane
        for (int d = 0; d < kHalf; ++d) {
            over[d] = Lanes::greater(range(Lanes::load(maxima - (kHalf - 1) + d),
                                           Lanes::load(minima - (kHalf - 1) + d), stepMax, stepMin),
                                     limit);
            full |= (over[d] == kAll ? 1U : 0U) << static_cast<unsigned>(d);
        }
        const int leading = __builtin_ctz(~full);  // full < 2^kHalf: a bit of ~full is set
        if (leading == kHalf) {
            return {0, -1};
        }
        // over[leading] misses a lane, even where values outside the band break the nesting.
        return {kHalf - leading, __builtin_ctz(~over[leading] & kAll)};
    }

    // How many of kVectors whole vectors' steps grow where that count is lowCount to
    // lowCount + kBand - 1 (lowCount + kBand <= the steps, front holding lowCount + kBand - 1
    // positions before left and as many from left as there are steps, one more if lowCount
    // is 0); where it is not, -1 if the count is below the band and 1 if above, else 0. On a
    // smooth trend a mixed vector's count is mostly near the last one's, so a few tests find
    // it where bandSteps takes kHalf. over[d] has bit j where step j's window from
    // left + j + 1 - c, c = lowCount + d, is over: e(j) - j - 1 >= -c for every step once it
    // is full (for j + 1 < c a left end that the window has passed, over for every later
    // step). The count is the least c whose next mask is full; it is first reached at the
    // lowest lane missing from c's own mask, the last grow.
    template <int kBand, int kVectors, Way kWay = Way::mixed>
    static int bandAround(const std::int32_t* maxima, const std::int32_t* minima,
                          const Vec* stepMax, const Vec* stepMin, Vec limit, std::int32_t lowCount,
                          BandSteps& steps) {
        static_assert(kVectors * kWidth <= 32, "a step's bit in one mask");
        constexpr int kSteps = kVectors * kWidth;
        constexpr std::uint32_t kAll = firstLaneBits(kSteps);
        const std::int32_t* const maxAt = maxima + 1 - lowCount;  // over[d] from maxAt - d
        const std::int32_t* const minAt = minima + 1 - lowCount;
        std::uint32_t over[static_cast<std::size_t>(kBand) + 1];
        bandTests<kVectors, kWay>(maxAt, minAt, stepMax, stepMin, limit, over,
                                  std::make_index_sequence<static_cast<std::size_t>(kBand) + 1>{});
        if (lowCount == 0) {
            over[0] = 0;  // no step can grow fewer than 0 times
        }
        if (over[0] == kAll) {
            return -1;  // fewer than lowCount steps grow
        }
        if (over[kBand] != kAll) {
            return 1;  // lowCount + kBand or more
        }
        int below = 0;  // the last mask missing a lane: the masks nest, the full ones last
        for (int d = 1; d < kBand; ++d) {
            below += over[d] != kAll ? 1 : 0;
        }
        // Values outside the band break the nesting (the sweep then starts again); the lane
        // stays within the steps all the same.
        const std::uint32_t missing =
            (~over[static_cast<std::size_t>(below)] & kAll) | (1U << (kSteps - 1U));
        steps = {lowCount + below, __builtin_ctz(missing)};
        return 0;
    }
    // over[d] from the band's d-th shift, unrolled so that the tests overlap.
    template <int kVectors, Way kWay, std::size_t... kD>
    static void bandTests(const std::int32_t* maxAt, const std::int32_t* minAt, const Vec* stepMax,
                          const Vec* stepMin, Vec limit, std::uint32_t* over,
                          std::index_sequence<kD...> /*shifts*/) {
        for (int v = 0; v < kVectors; ++v) {
            const std::ptrdiff_t at = std::ptrdiff_t{v} * kWidth;
            ((over[kD] = (v == 0 ? 0U : over[kD]) |
                         (Lanes::greater(wayRange<kWay>(maxAt + at - kD, minAt + at - kD,
                                                        stepMax[v], stepMin[v]),
                                         limit)
                          << static_cast<unsigned>(v * kWidth))),
             ...);
        }
    }

    // The ranges of the windows from left ends at maxAt (minAt) to each step: where front and
    // back run kWay's way (rising or falling), the newest value less the oldest.
    template <Way kWay>
    static Vec wayRange(const std::int32_t* maxAt, const std::int32_t* minAt, Vec stepMax,
                        Vec stepMin) {
        if constexpr (kWay == Way::rising) {
            return Lanes::wrappingSub(stepMax, Lanes::load(minAt));
        } else if constexpr (kWay == Way::falling) {
            return Lanes::wrappingSub(Lanes::load(maxAt), stepMin);
        } else {
            return range(Lanes::load(maxAt), Lanes::load(minAt), stepMax, stepMin);
        }
    }
};

}  // namespace stable_stretch::bulk
