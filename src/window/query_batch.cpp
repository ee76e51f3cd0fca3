#include "window/query_batch.hpp"

#include <atomic>
#include <new>

#include "processor/address_headroom.hpp"
#include "window/bulk_window_dispatch.hpp"
#include "window/sequence_tables.hpp"

namespace stable_stretch {

QueryBatches::QueryBatches(QueryAnswerer& answerer, RunTeam& team)
    : answerer_(answerer), team_(&team), threads_(team.threads()) {
    tolerances_.reserve(kMostQueries);
    plans_.reserve(kMostQueries);
    sweepOf_.reserve(kMostQueries);
    answers_.reserve(kMostQueries);
}

QueryBatches::~QueryBatches() {
    if (teamState_ > 0) {
        // The workers' queues point into queues_, which goes now. Should even this fail for
        // want of memory, their stale tables are never used: a later reservation replaces them.
        try {
            team_->team().runOnEach([](int member) {
                if (member != 0) {
                    detachQueue();
                }
            });
        } catch (const std::bad_alloc&) {
        }
    }
}

void QueryBatches::add(std::int32_t tolerance) {
    const QueryAnswerer::Plan planned = answerer_.plan(tolerance);
    std::int32_t sweep = -1;
    if (planned.swept) {
        // A tolerance already to be swept in this batch is swept once.
        for (std::size_t k = 0; k < sweeps_.size(); ++k) {
            if (sweeps_[k].tolerance == tolerance) {
                sweep = static_cast<std::int32_t>(k);
            }
        }
        if (sweep < 0) {
            sweep = static_cast<std::int32_t>(sweeps_.size());
            sweeps_.push_back({tolerance, planned.stopLength, {1, 0}});
        }
    }
    tolerances_.push_back(tolerance);
    plans_.push_back(planned);
    sweepOf_.push_back(sweep);
}

bool QueryBatches::teamReady() {
    if (teamState_ == 0) {
        teamState_ = -1;
        // Each thread sweeps on its own queue, whose tables it reserves for itself; should
        // one not get them, or the caller be left without its headroom, the caller makes
        // every sweep, as with one thread.
        WorkTeam& workers = team_->team();
        threads_ = workers.size();
        const AddressHeadroom headroom;
        if (!headroom.held() || workers.size() < 2) {
            return false;
        }
        try {
            queues_.resize(static_cast<std::size_t>(workers.size()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::atomic<bool> all{true};
        const std::int64_t length = sequenceLength;
        workers.runOnEach([&](int member) {
            if (member != 0 && !reserveQueue(queues_[static_cast<std::size_t>(member)], length)) {
                all = false;
            }
        });
        teamState_ = 1;
        if (!all) {
            // Not every worker has its tables: none sweeps, and none points into them.
            workers.runOnEach([](int member) {
                if (member != 0) {
                    detachQueue();
                }
            });
            teamState_ = -1;
        }
    }
    return teamState_ > 0;
}

std::span<const AnswerPair> QueryBatches::ready() {
    answers_.clear();
    for (; taken_ < tolerances_.size() && sweepOf_[taken_] < 0; ++taken_) {
        answers_.push_back(answerer_.take(tolerances_[taken_], plans_[taken_], AnswerPair{1, 0}));
    }
    return answers_;
}

std::span<const AnswerPair> QueryBatches::answer() {
    const BulkWindowOps& ops = activeBulkWindowOps();
    const auto sweep = [&](std::size_t k, int /*member*/) {
        sweeps_[k].found = ops.sweep(sweeps_[k].tolerance, sweeps_[k].stopLength);
    };
    if (sweeps_.size() > 1 && teamReady()) {
        WorkTeam& workers = team_->team();
        const auto start = std::chrono::steady_clock::now();
        workers.run(sweeps_.size(), sweep);
        const auto rounds = (sweeps_.size() + static_cast<std::size_t>(workers.size()) - 1) /
                            static_cast<std::size_t>(workers.size());
        const auto aRound = (std::chrono::steady_clock::now() - start) / rounds;
        sweepsAThread_ = aRound >= kLongSweep ? 1 : kSweepsAThread;
    } else {
        for (std::size_t k = 0; k < sweeps_.size(); ++k) {
            sweep(k, 0);
        }
    }
    answers_.clear();
    for (std::size_t i = taken_; i < tolerances_.size(); ++i) {
        const AnswerPair found = sweepOf_[i] >= 0
                                     ? sweeps_[static_cast<std::size_t>(sweepOf_[i])].found
                                     : AnswerPair{1, 0};
        answers_.push_back(answerer_.take(tolerances_[i], plans_[i], found));
    }
    tolerances_.clear();
    plans_.clear();
    sweepOf_.clear();
    sweeps_.clear();
    taken_ = 0;
    return answers_;
}

}  // namespace stable_stretch
