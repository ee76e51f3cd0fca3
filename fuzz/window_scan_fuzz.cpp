// libFuzzer target: the scan, every kernel variant this processor runs and the single-step
// sweep against the answer by definition on sequences and tolerances decoded from the
// fuzzer's bytes, with the queue handed back empty after every scan; sweeps stopped early
// against the leftmost window of the length asked; answers through a table of three intervals
// against the same answers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "support/brute_force.hpp"
#include "support/single_step_scan.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/query_answers.hpp"
#include "window/window_queue.hpp"
#include "window/window_scan.hpp"

namespace {

using stable_stretch::AnswerPair;

constexpr std::size_t kMaxLength = 300;
constexpr int kMaxTolerances = 16;  // brute force is quadratic: keep each input quick

// Reads the fuzzer's bytes front to back; past the end every read is 0.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t word() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits = (bits << 8U) | byte();
        }
        return static_cast<std::int32_t>(bits);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Mostly small values so ties and equal runs are common, sometimes the band edges or a
// value anywhere in the band.
// Beyond the band (`wide`), any 32-bit value, or one near either end of the 32-bit range.
std::int32_t decodeValue(ByteReader& in, bool wide) {
    const std::uint8_t kind = in.byte();
    if (wide && kind % 4 == 0) {
        const std::int32_t offset = (kind / 4) % 8;
        switch ((kind / 32) % 3) {
            case 0:
                return std::numeric_limits<std::int32_t>::min() + offset;
            case 1:
                return std::numeric_limits<std::int32_t>::max() - offset;
            default:
                return in.word();
        }
    }
    switch (kind % 8) {
        case 0:
            return stable_stretch::kEmptyMax;
        case 1:
            return stable_stretch::kEmptyMin;
        case 2: {
            const auto magnitude = static_cast<std::int64_t>(static_cast<std::uint32_t>(in.word()));
            return static_cast<std::int32_t>(magnitude % 2000000001 - 1000000000);
        }
        default:
            return static_cast<std::int32_t>(kind / 8) % 8 - 4;
    }
}

// Every class: far below zero, around zero, small, the band's full range, anything.
std::int32_t decodeTolerance(ByteReader& in) {
    const std::uint8_t kind = in.byte();
    switch (kind % 8) {
        case 0:
            return std::numeric_limits<std::int32_t>::min();
        case 1:
            return -2000000001;
        case 2:
            return -2000000000;
        case 3:
            return std::numeric_limits<std::int32_t>::max();
        case 4:
            return 2000000000 - kind / 8;
        case 5:
            return in.word();
        default:
            return static_cast<std::int32_t>(kind / 8) - 4;
    }
}

bool queueIsEmpty() {
    return stable_stretch::windowQueue().front.top == 0 &&
           stable_stretch::windowQueue().back.top == 0;
}

// The leftmost window of exactly `length` values within `tolerance`, or (1, 0).
AnswerPair firstWindowOfLength(const std::vector<std::int32_t>& values, std::int32_t tolerance,
                               std::int32_t length) {
    const auto size = static_cast<std::int32_t>(values.size());
    for (std::int32_t first = 0; first + length <= size; ++first) {
        std::int64_t largest = values[static_cast<std::size_t>(first)];
        std::int64_t smallest = largest;
        for (std::int32_t i = first; i < first + length; ++i) {
            largest = std::max<std::int64_t>(largest, values[static_cast<std::size_t>(i)]);
            smallest = std::min<std::int64_t>(smallest, values[static_cast<std::size_t>(i)]);
        }
        if (largest - smallest <= tolerance) {
            return {first + 1, first + length};
        }
    }
    return {1, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::uint8_t shape = in.byte();
    const bool longer = shape % 2 != 0;
    const bool wide = (shape / 2) % 4 == 0;  // values beyond the band now and then
    std::size_t length = in.byte();
    if (longer) {
        length += in.byte();
    }
    std::vector<std::int32_t> values(length < kMaxLength ? length : kMaxLength);
    for (std::int32_t& value : values) {
        value = decodeValue(in, wide);
    }
    stable_stretch::testing::loadSequence(values);
    // A table that fills after three intervals, every interval end found.
    static stable_stretch::AnswerInterval storage[3];
    stable_stretch::QueryAnswerer answerer(storage, false);
    answerer.prepare();
    int tolerances = 0;
    do {
        const std::int32_t tolerance = decodeTolerance(in);
        // Beyond the band the answer is the single-step sweep's, sentinels and wrapped ranges
        // included, whatever the definition would say.
        const AnswerPair want =
            wide ? stable_stretch::testing::singleStepScanLongestWindow(tolerance)
                 : stable_stretch::testing::bruteForceLongestWindow(values, tolerance);
        if (stable_stretch::scanLongestWindow(tolerance) != want || !queueIsEmpty() ||
            stable_stretch::testing::singleStepScanLongestWindow(tolerance) != want ||
            !queueIsEmpty()) {
            std::abort();
        }
        if (answerer.answer(tolerance) != want || !queueIsEmpty()) {
            std::abort();
        }
        // A stop at a length no longer than the best yields the leftmost window that long.
        const std::int32_t best = want.last - want.first + 1;
        const std::int32_t stop =
            wide ? std::numeric_limits<std::int32_t>::max() : 1 + in.byte() % 64;
        const AnswerPair stopped =
            stop >= best ? want : firstWindowOfLength(values, tolerance, stop);
        // The least range of the windows `stop` long that start before `starts`.
        const std::int32_t starts = 1 + in.byte();
        std::int64_t leastRange = std::numeric_limits<std::int32_t>::max();
        for (std::int32_t first = 0;
             first < starts && first + stop <= static_cast<std::int32_t>(values.size()); ++first) {
            const auto begin = values.begin() + first;
            const auto extremes = std::minmax_element(begin, begin + stop);
            leastRange = std::min<std::int64_t>(
                leastRange, std::int64_t{*extremes.second} - std::int64_t{*extremes.first});
        }
        for (const stable_stretch::BulkWindowOps* ops : stable_stretch::supportedBulkWindowOps()) {
            if (ops->sweep(tolerance, std::numeric_limits<std::int32_t>::max()) != want ||
                !queueIsEmpty() || ops->sweep(tolerance, stop) != stopped || !queueIsEmpty()) {
                std::abort();
            }
            if (!wide && (ops->leastWindowRange(stop, starts) != leastRange || !queueIsEmpty())) {
                std::abort();
            }
        }
    } while (!in.empty() && ++tolerances < kMaxTolerances);
    return 0;
}
