#pragma once
// Answers through the answer table: a query sweeps only when no stored interval holds its
// tolerance, and every sweep's answer is stored with the interval where it holds; exact at any
// capacity. A repeated tolerance costs a compare, a stored one a binary search.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "window/answer_table.hpp"
#include "window/block_extrema.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

// What the answers cost, for tests and the benchmark.
struct AnswerCounts {
    std::int64_t queries = 0;
    std::int64_t sweeps = 0;
    std::int64_t ends = 0;     // passes that found where a stored answer's interval ends
    std::int64_t refused = 0;  // stores and passes left out: table full, or not worth their cost
};

class QueryAnswerer {
public:
    // Keeps its intervals in `storage`. Budgeted, it does the optional work (storing an interval,
    // finding where one ends) only while all its work stays within 1.1 times what one full
    // sweep per query would have cost so far; unbudgeted, always (for tests).
    constexpr explicit QueryAnswerer(std::span<AnswerInterval> storage, bool budgeted = true)
        : table_(storage), budgeted_(budgeted) {}

    // Keeps its intervals in `storage` from here on; prepare() must follow.
    void useStorage(std::span<AnswerInterval> storage) { table_ = AnswerTable(storage); }

    // Takes in the program-wide sequence and forgets every stored answer: call it after the
    // sequence is read and before the first query, and again whenever the sequence changes.
    void prepare();

    // What scanLongestWindow(tolerance) gives on the sequence prepared.
    AnswerPair answer(std::int32_t query) {
        ++counts_.queries;
        if (query == lastTolerance_) {
            baselineQueries_ += lastInBaseline_;
            return lastAnswer_;
        }
        const AnswerPair found = lookUpOrSweep(query);
        lastTolerance_ = query;
        lastAnswer_ = found;
        lastInBaseline_ = query >= 0 ? 1 : 0;
        return found;
    }

    // Answering many queries at once, their sweeps on several threads: plan() says of each
    // query, in order, what answer() gives without a sweep, or the sweep it needs
    // (ops.sweep(query, stopLength) on any thread's queue); take(), in the same order, then
    // gives what answer() would, `found` being that sweep's answer where one was planned. A
    // query planned to sweep may be taken with the answer of another sweep of the same
    // tolerance. Between the two, the stored answers are only read.
    struct Plan {
        bool swept;  // a sweep is needed; else `answer` holds
        AnswerPair answer;
        std::int32_t stopLength;
    };
    Plan plan(std::int32_t query);
    AnswerPair take(std::int32_t query, const Plan& planned, AnswerPair found);

    [[nodiscard]] const AnswerTable& table() const { return table_; }
    [[nodiscard]] const AnswerCounts& counts() const { return counts_; }

private:
    void prepareTable();
    AnswerPair lookUpOrSweep(std::int32_t tolerance);
    AnswerPair sweepAndStore(std::int32_t tolerance, std::size_t above);
    [[nodiscard]] std::int32_t stopBelow(std::size_t above) const;
    void store(std::int32_t tolerance, AnswerPair found, std::int32_t stop, std::size_t above);
    // Whether optional work of `cost` units fits the budget; spends it if so.
    bool afford(std::int64_t cost);
    [[nodiscard]] std::int64_t endCost(AnswerPair answer) const;
    [[nodiscard]] std::int32_t intervalEnd(AnswerPair answer, std::int32_t tolerance) const;

    AnswerTable table_;
    const BulkWindowOps* ops_ = nullptr;
    bool budgeted_;
    bool useTable_ = false;  // false until the table is prepared, and for values outside the band
    bool tableReady_ = false;
    bool firstPlanned_ = false;  // a batch planned its first sweep without the table
    // The first query's tolerance and answer, swept before the table was prepared.
    struct FirstSweep {
        std::int32_t tolerance;
        AnswerPair answer;
    };
    std::optional<FirstSweep> firstSweep_;
    std::int32_t length_ = 0;
    std::int32_t wholeRange_ = 0;
    // The last query planned, and its plan.
    std::int32_t lastPlanned_ = -1;
    Plan lastPlan_{false, {1, 0}, 0};
    // The last query: a negative tolerance answers (1, 0) for any sequence.
    std::int32_t lastTolerance_ = -1;
    AnswerPair lastAnswer_{1, 0};
    std::int64_t lastInBaseline_ = 0;
    // Work in units of one value swept: what one full sweep per query would have done, and
    // what was done.
    std::int64_t baselineQueries_ = 0;
    std::int64_t spent_ = 0;
    AnswerCounts counts_{};
};

// About 1 MB of intervals: the program's answerer keeps at least this many.
inline constexpr std::size_t kAnswerTableCapacity = 1000000 / sizeof(AnswerInterval);

// The program's answerer, over a table of kAnswerTableCapacity intervals or one for every 16
// values, whichever is more, reserved by prepareAnswers.
void prepareAnswers();
AnswerPair answerQuery(std::int32_t tolerance);
const QueryAnswerer& programAnswerer();
// The same, to answer through it in batches (query_batch.hpp).
QueryAnswerer& programAnswererForBatches();

}  // namespace stable_stretch
