#include "window/query_batch.hpp"

#include <atomic>

#include "window/bulk_window_dispatch.hpp"
#include "window/sequence_tables.hpp"

namespace stable_stretch {

QueryBatches::QueryBatches(QueryAnswerer& answerer, int threads)
    : answerer_(answerer), team_(std::make_unique<WorkTeam>(threads < 1 ? 1 : threads)) {
    tolerances_.reserve(kMostQueries);
    plans_.reserve(kMostQueries);
    sweepOf_.reserve(kMostQueries);
    answers_.reserve(kMostQueries);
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
        // Each thread sweeps on its own queue, whose tables it reserves for itself; should
        // one not get them, the caller makes every sweep, as with one thread.
        std::atomic<bool> all{true};
        const std::int64_t length = sequenceLength;
        team_->runOnEach([&](int /*member*/) {
            if (!reserveQueue(length)) {
                all = false;
            }
        });
        teamState_ = all ? 1 : -1;
    }
    return teamState_ > 0;
}

std::span<const AnswerPair> QueryBatches::answer() {
    const BulkWindowOps& ops = activeBulkWindowOps();
    const auto sweep = [&](std::size_t k, int /*member*/) {
        sweeps_[k].found = ops.sweep(sweeps_[k].tolerance, sweeps_[k].stopLength);
    };
    if (sweeps_.size() > 1 && teamReady()) {
        team_->run(sweeps_.size(), sweep);
    } else {
        for (std::size_t k = 0; k < sweeps_.size(); ++k) {
            sweep(k, 0);
        }
    }
    answers_.clear();
    for (std::size_t i = 0; i < tolerances_.size(); ++i) {
        const AnswerPair found = sweepOf_[i] >= 0
                                     ? sweeps_[static_cast<std::size_t>(sweepOf_[i])].found
                                     : AnswerPair{1, 0};
        answers_.push_back(answerer_.take(tolerances_[i], plans_[i], found));
    }
    tolerances_.clear();
    plans_.clear();
    sweepOf_.clear();
    sweeps_.clear();
    return answers_;
}

}  // namespace stable_stretch
