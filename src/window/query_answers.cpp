#include "window/query_answers.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

#include "window/min_max_stack.hpp"
#include "window/table_memory.hpp"

namespace stable_stretch {

namespace {

constexpr std::int32_t kNoStop = std::numeric_limits<std::int32_t>::max();

// Costs in units of one value swept, from the kernel's measured speeds: the least range of
// fixed-length windows takes up to 1.5 times a sweep's time per value, and moving a stored
// interval (16 bytes) about as long as sweeping two values.
constexpr std::int64_t kEndPassWeightTimesTwo = 3;
constexpr std::int64_t kMoveWeight = 2;
// Work may reach 1.1 times a full sweep per query: kAllowedNumerator / kAllowedDenominator.
constexpr std::int64_t kAllowedNumerator = 11;
constexpr std::int64_t kAllowedDenominator = 10;

std::int32_t lengthOf(AnswerPair answer) { return answer.last - answer.first + 1; }

// Distinct answers the program keeps for a sequence of `length` values: one for every 16 values
// (1 byte a value, touched only as answers are stored), and never fewer than a megabyte's worth.
std::size_t answerCapacity(std::int32_t length) {
    return std::max(kAnswerTableCapacity, static_cast<std::size_t>(length) / 16);
}

TableMemory answerMemory;
constinit QueryAnswerer programWide{{}};

}  // namespace

void QueryAnswerer::prepare() {
    table_.clear();
    lastPlanned_ = -1;
    lastPlan_ = Plan{false, {1, 0}, kNoStop};
    ops_ = &activeBulkWindowOps();
    length_ = sequenceLength;
    lastTolerance_ = -1;
    lastAnswer_ = {1, 0};
    lastInBaseline_ = 0;
    baselineQueries_ = 0;
    spent_ = 0;
    counts_ = {};
    useTable_ = false;
    tableReady_ = false;
    firstPlanned_ = false;
    firstSweep_ = std::nullopt;
    wholeRange_ = 0;
}

// The block extrema cost a pass over the sequence, dearer than a sweep on most data, so they
// are built only once a second tolerance comes: a run with one query never pays for them.
void QueryAnswerer::prepareTable() {
    tableReady_ = true;
    if (length_ < 1 || !sequenceBlocks.build()) {
        return;  // without the blocks (no memory for them), every query sweeps
    }
    // Beyond the band a range can wrap around and the answers need not be monotone in the
    // tolerance: every query then sweeps, as without the table.
    useTable_ =
        sequenceBlocks.smallest() >= kLowestValue && sequenceBlocks.largest() <= kHighestValue;
    if (!useTable_) {
        return;
    }
    wholeRange_ = sequenceBlocks.largest() - sequenceBlocks.smallest();
    if (firstSweep_) {  // the first query's answer, stored as if the table had been there
        const auto [tolerance, found] = *firstSweep_;
        const std::int64_t range = sequenceBlocks.range(found.first - 1, found.last - 1);
        assert(range >= 0 && range <= tolerance);
        table_.insert(0, {static_cast<std::int32_t>(range), tolerance, found});
    }
}

AnswerPair QueryAnswerer::lookUpOrSweep(std::int32_t tolerance) {
    if (tolerance < 0) {
        return {1, 0};  // not even a single value, whatever the sequence
    }
    ++baselineQueries_;
    if (!tableReady_) {
        if (counts_.sweeps == 0) {
            ++counts_.sweeps;
            const AnswerPair found = scanLongestWindow(tolerance);
            spent_ += length_;
            firstSweep_ = {tolerance, found};
            return found;
        }
        prepareTable();
    }
    if (!useTable_) {
        ++counts_.sweeps;
        return scanLongestWindow(tolerance);
    }
    if (tolerance >= wholeRange_) {
        return {1, length_};
    }
    const std::size_t above = table_.firstAbove(tolerance);
    if (above > 0 && table_[above - 1].to >= tolerance) {
        return table_[above - 1].answer;
    }
    return sweepAndStore(tolerance, above);
}

// `above` is the first stored interval above the tolerance, which no interval holds.
AnswerPair QueryAnswerer::sweepAndStore(std::int32_t tolerance, std::size_t above) {
    const std::int32_t stop = stopBelow(above);
    const AnswerPair found = ops_->sweep(tolerance, stop);
    ++counts_.sweeps;
    store(tolerance, found, stop, above);
    return found;
}

// The best length never decreases as the tolerance grows, so it is at most that of the
// answer stored next above; once the sweep's window reaches it, it is the answer.
std::int32_t QueryAnswerer::stopBelow(std::size_t above) const {
    return above < table_.size() ? lengthOf(table_[above].answer) : kNoStop;
}

// `found` is what a sweep for `tolerance` stopping at `stop` gave; `above` the first stored
// interval above the tolerance, which no interval holds.
void QueryAnswerer::store(std::int32_t tolerance, AnswerPair found, std::int32_t stop,
                          std::size_t above) {
    const std::int32_t length = lengthOf(found);
    assert(length >= 1);
    spent_ += length == stop ? found.last : length_;
    // The window's own range is the least tolerance that has this answer: every tolerance from
    // there to this one does.
    const std::int64_t range = sequenceBlocks.range(found.first - 1, found.last - 1);
    spent_ += sequenceBlocks.rangeCost();
    assert(range >= 0 && range <= tolerance);
    const auto from = static_cast<std::int32_t>(range);
    if (above > 0 && table_[above - 1].answer == found) {
        // Seen again above its interval: its interval starts at the same range, and is worth
        // finding whole, since tolerances keep landing in it.
        assert(table_[above - 1].from == from);
        table_.extend(above - 1, tolerance);
        if (afford(endCost(found))) {
            table_.extend(above - 1, intervalEnd(found, tolerance));
            ++counts_.ends;
        } else {
            ++counts_.refused;
        }
    } else if (!table_.full() &&
               afford(kMoveWeight * static_cast<std::int64_t>(table_.size() - above))) {
        table_.insert(above, {from, tolerance, found});
    } else {
        ++counts_.refused;
    }
}

QueryAnswerer::Plan QueryAnswerer::plan(std::int32_t query) {
    if (query == lastPlanned_) {
        return lastPlan_;
    }
    // The first tolerance sweeps without the table, as answer() does: its extrema cost a pass
    // over the sequence, paid only once a second tolerance comes.
    const bool first = query >= 0 && !tableReady_ && !firstPlanned_;
    if (query >= 0 && !tableReady_ && firstPlanned_) {
        prepareTable();
    }
    Plan planned{false, {1, 0}, kNoStop};
    if (query < 0) {
        planned.answer = {1, 0};
    } else if (first) {
        firstPlanned_ = true;
        planned.swept = true;
    } else if (!useTable_) {
        planned.swept = true;
    } else if (query >= wholeRange_) {
        planned.answer = {1, length_};
    } else {
        const std::size_t above = table_.firstAbove(query);
        if (above > 0 && table_[above - 1].to >= query) {
            planned.answer = table_[above - 1].answer;
        } else {
            planned.swept = true;
            planned.stopLength = stopBelow(above);
        }
    }
    lastPlanned_ = query;
    lastPlan_ = planned;
    return planned;
}

AnswerPair QueryAnswerer::take(std::int32_t query, const Plan& planned, AnswerPair found) {
    ++counts_.queries;
    if (query == lastTolerance_) {
        baselineQueries_ += lastInBaseline_;
        return lastAnswer_;
    }
    AnswerPair answer = planned.answer;
    if (query >= 0) {
        ++baselineQueries_;
    }
    if (planned.swept) {
        ++counts_.sweeps;
        answer = found;
        if (!tableReady_) {
            spent_ += length_;  // the first sweep, stored when the table comes
            firstSweep_ = {query, found};
        } else if (!useTable_) {
            spent_ += length_;
        } else {
            // Stored unless an answer taken since the plan holds this tolerance already.
            const std::size_t above = table_.firstAbove(query);
            if (above == 0 || table_[above - 1].to < query) {
                store(query, found, planned.stopLength, above);
            }
        }
    }
    lastTolerance_ = query;
    lastAnswer_ = answer;
    lastInBaseline_ = query >= 0 ? 1 : 0;
    return answer;
}

std::int64_t QueryAnswerer::endCost(AnswerPair answer) const {
    const std::int32_t length = lengthOf(answer);
    std::int64_t values = 0;
    if (length < length_) {
        values += length_;
    }
    if (answer.first > 1) {
        values += answer.first - 1 + length - 1;
    }
    return values * kEndPassWeightTimesTwo / 2;
}

// The answer holds up to the least tolerance at which a longer window, or an earlier window of
// the same length, comes within it; a window of two more values holds one of one more.
std::int32_t QueryAnswerer::intervalEnd(AnswerPair answer, std::int32_t tolerance) const {
    const std::int32_t length = lengthOf(answer);
    std::int32_t least = std::numeric_limits<std::int32_t>::max();
    if (length < length_) {
        least = ops_->leastWindowRange(length + 1, length_);
    }
    if (answer.first > 1) {
        least = std::min(least, ops_->leastWindowRange(length, answer.first - 1));
    }
    assert(least > tolerance);
    static_cast<void>(tolerance);
    return least - 1;
}

bool QueryAnswerer::afford(std::int64_t cost) {
    if (budgeted_ &&
        (spent_ + cost) * kAllowedDenominator > baselineQueries_ * length_ * kAllowedNumerator) {
        return false;
    }
    spent_ += cost;
    return true;
}

void prepareAnswers() {
    const std::size_t capacity = answerCapacity(sequenceLength);
    if (answerMemory.size() < capacity * sizeof(AnswerInterval) &&
        answerMemory.reserve(capacity * sizeof(AnswerInterval))) {
        // Without the memory, the table keeps the room it had (none at first), and a query
        // whose answer finds no room sweeps.
        programWide.useStorage({static_cast<AnswerInterval*>(answerMemory.data()), capacity});
    }
    programWide.prepare();
}

AnswerPair answerQuery(std::int32_t tolerance) { return programWide.answer(tolerance); }

const QueryAnswerer& programAnswerer() { return programWide; }

QueryAnswerer& programAnswererForBatches() { return programWide; }

}  // namespace stable_stretch
