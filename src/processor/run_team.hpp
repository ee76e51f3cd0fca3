#pragma once
// The run's one team of threads, started when first asked for and lent to the reading and to
// the queries in turn: one start of its threads a run, and only once the run's thread has its
// own tables, so that threads only ever take what is left.

#include <optional>

#include "processor/work_team.hpp"

namespace stable_stretch {

class RunTeam {
public:
    // Up to `threads` threads (1 or more), the run's own among them.
    explicit RunTeam(int threads) : threads_(threads < 1 ? 1 : threads) {}

    // The threads the run may use, whether started or not.
    [[nodiscard]] int threads() const { return threads_; }

    // The team, its workers started on the first call; fewer where the system refuses them.
    // Ask for it only once the run's own thread holds what it needs to finish alone.
    WorkTeam& team() {
        if (!team_) {
            team_.emplace(threads_);
        }
        return *team_;
    }

private:
    int threads_;
    std::optional<WorkTeam> team_;
};

}  // namespace stable_stretch
