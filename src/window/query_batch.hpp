#pragma once
// Queries answered a batch at a time on a team of threads: the stored answers planned in
// order, the sweeps they cannot spare made at once, each thread on its own queue, then taken
// in order; the answers of one query at a time, the sweeps spread over the team.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "processor/run_team.hpp"
#include "window/query_answers.hpp"
#include "window/table_memory.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch {

class QueryBatches {
public:
    // Queries a batch holds at most, whatever its sweeps.
    static constexpr std::size_t kMostQueries = 4096;

    // Whether batches on several threads pay for `queries` queries over `length` values: a
    // sweep must take longer than waking and joining the threads that share it (2000
    // tolerances each with a sweep of its own, whole runs at two threads against one: 1.1 to
    // 4 times as slow at 10^3 and 10^4 values, even at 10^5, 1.5 times as fast at 600010),
    // and the sweeps there may be must outweigh starting the threads and their first touch
    // of their tables (two tolerances over 10^6 values: 1.15 times as slow).
    static constexpr std::int64_t kPaysFrom = std::int64_t{1} << 17U;
    static constexpr std::int64_t kWorkFrom = std::int64_t{1} << 24U;
    [[nodiscard]] static constexpr bool pay(std::int64_t length, std::int64_t queries) {
        return length >= kPaysFrom && queries > 1 && length * queries >= kWorkFrom;
    }

    // Answers through `answerer` (prepared, and only read and changed through this while a
    // batch is planned) with `team`, lent for as long as this lives and started only when a
    // batch first has two sweeps (a run of repeated or stored answers never starts a thread);
    // the calling thread's own queue must be reserved for the sequence already. A batch holds
    // at most kSweepsAThread sweeps a thread, so that the stored answers keep up.
    QueryBatches(QueryAnswerer& answerer, RunTeam& team);
    ~QueryBatches();
    QueryBatches(const QueryBatches&) = delete;
    QueryBatches& operator=(const QueryBatches&) = delete;
    QueryBatches(QueryBatches&&) = delete;
    QueryBatches& operator=(QueryBatches&&) = delete;

    // Whether the batch is to be answered before another query is added.
    [[nodiscard]] bool full() const {
        return tolerances_.size() == kMostQueries ||
               sweeps_.size() >= sweepsAThread_ * static_cast<std::size_t>(threads_);
    }

    // Adds `tolerance` as the batch's next query; the batch must not be full.
    void add(std::int32_t tolerance);

    // The answers of the queries added since the last call that need no sweep of this batch
    // and follow only such queries: known now, in order, so their lines need not wait for the
    // batch's sweeps.
    std::span<const AnswerPair> ready();

    // The batch's other answers, in the order added, each what QueryAnswerer::answer would
    // give; the batch is empty again after.
    std::span<const AnswerPair> answer();

    [[nodiscard]] std::size_t size() const { return tolerances_.size(); }

private:
    // Sweeps a batch holds a thread: two, so that a thread whose sweep ends early takes
    // another; one where a sweep takes long enough that a second would hold up the batch's
    // lines (kLongSweep and more).
    static constexpr std::size_t kSweepsAThread = 2;
    static constexpr std::chrono::milliseconds kLongSweep{20};

    struct Sweep {
        std::int32_t tolerance;
        std::int32_t stopLength;
        AnswerPair found;
    };

    // Whether every thread of the team has its queue's tables; asked once.
    bool teamReady();

    QueryAnswerer& answerer_;
    RunTeam* team_;
    int threads_;        // the team's threads once started, the threads asked for until then
    int teamState_ = 0;  // 0: not asked yet, 1: every thread sweeps, -1: the caller alone
    // The other threads' queues' tables, one a member (the caller's is its own).
    std::vector<TableMemory> queues_;
    std::vector<std::int32_t> tolerances_;
    std::vector<QueryAnswerer::Plan> plans_;
    std::vector<std::int32_t> sweepOf_;  // for each query, its sweep, or -1
    std::vector<Sweep> sweeps_;
    std::vector<AnswerPair> answers_;
    std::size_t taken_ = 0;  // queries of the batch whose answers were given
    std::size_t sweepsAThread_ = kSweepsAThread;
};

}  // namespace stable_stretch
