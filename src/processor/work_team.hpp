#pragma once
// A team of threads that runs the pieces of one job at a time, the caller's thread among
// them: std::thread and atomics; a thread waits a little by spinning, then sleeps on a mutex.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stable_stretch {

// The CPUs this process may run on (its affinity, as nproc counts them), at least 1.
int availableProcessors();

class WorkTeam {
public:
    // A team of `threads` (1 or more): the caller and threads - 1 workers, started here; fewer
    // where the system refuses a thread (size() says how many), the caller alone at the least.
    explicit WorkTeam(int threads);
    ~WorkTeam();
    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;
    WorkTeam(WorkTeam&&) = delete;
    WorkTeam& operator=(WorkTeam&&) = delete;

    [[nodiscard]] int size() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs task(piece, member) for every piece from 0 to pieces - 1, each once, on the team's
    // threads, and returns when all are done. `member` (0 for the caller, 1 to size() - 1 for
    // the workers) names the thread, so a piece can use what is that thread's own. Pieces are
    // taken in order as threads come free. Not to be called from a task.
    void run(std::size_t pieces, const std::function<void(std::size_t, int)>& task);

    // Runs task(member) once on every thread of the team, the caller's included.
    void runOnEach(const std::function<void(int)>& task);

private:
    void work(int member);
    // Takes pieces of the current job until none is left.
    void takePieces(int member);
    // Waits until `done` holds: spinning a while (a job often follows soon, and waking a
    // sleeping thread takes tens of microseconds), then asleep on `wake`, `sleepers` counting
    // those asleep so that whoever makes `done` hold knows to wake them.
    template <class Done>
    void await(Done done, std::condition_variable& wake, int& sleepers);

    std::vector<std::thread> workers_;
    bool spin_ = true;  // false when the team has more threads than processors
    // The current job: set before generation_ moves on, read after it is seen to.
    const std::function<void(std::size_t, int)>* task_ = nullptr;
    std::size_t pieces_ = 0;
    std::atomic<std::size_t> next_{0};        // the next piece to take
    std::atomic<std::size_t> generation_{0};  // jobs started so far
    std::atomic<int> working_{0};             // workers still in the current job
    std::atomic<bool> ending_{false};
    // For sleeping only.
    std::mutex mutex_;
    std::condition_variable started_;   // a job is there, or the team ends
    std::condition_variable finished_;  // the last worker left the job
    int workersAsleep_ = 0;             // under mutex_
    int callerAsleep_ = 0;              // under mutex_
};

}  // namespace stable_stretch
