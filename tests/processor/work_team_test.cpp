/*
 * Checks that a WorkTeam runs each piece of a job exactly once with member numbers inside the
 * team, reaches every member once per runOnEach call, and that the reported processor count is at
 * least one. Each team is reused across jobs, so one job's leftovers must not disturb the next.
 */
#include "processor/work_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace stable_stretch {
namespace {

// Every piece runs once, on a member of the team, job after job, for teams of one thread,
// of as many as the processor has, and of more.
TEST(WorkTeamThreadsTest, RunsEveryPieceOnceOnItsMembers) {
    for (const int threads : {1, 2, 3, 8}) {
        WorkTeam team(threads);
        ASSERT_EQ(team.size(), threads);
        // With zero pieces nothing is counted; the test only needs run to return.
        for (const std::size_t pieces : {0UL, 1UL, 2UL, 7UL, 1000UL}) {
            // Atomic counters, since members may run pieces at once: a count of 2 means a piece
            // ran twice, 0 that it was skipped.
            std::vector<std::atomic<int>> runs(pieces);
            std::atomic<bool> memberOutside{false};
            team.run(pieces, [&](std::size_t piece, int member) {
                runs[piece].fetch_add(1);
                if (member < 0 || member >= threads) {
                    memberOutside = true;
                }
            });
            for (std::size_t piece = 0; piece < pieces; ++piece) {
                ASSERT_EQ(runs[piece].load(), 1) << threads << " threads, piece " << piece;
            }
            EXPECT_FALSE(memberOutside.load());
        }
    }
}

TEST(WorkTeamThreadsTest, RunsOnEachMemberOnce) {
    for (const int threads : {1, 2, 3, 8}) {
        WorkTeam team(threads);
        // Twenty rounds on one team show every call reaches each member again, not just the first.
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(threads));
            team.runOnEach(
                [&](int member) { runs[static_cast<std::size_t>(member)].fetch_add(1); });
            for (int member = 0; member < threads; ++member) {
                ASSERT_EQ(runs[static_cast<std::size_t>(member)].load(), 1)
                    << threads << " threads, member " << member;
            }
        }
    }
}

TEST(WorkTeamThreadsTest, CountsTheProcessorsThisProcessMayRunOn) {
    EXPECT_GE(availableProcessors(), 1);
}

}  // namespace
}  // namespace stable_stretch
