#include "processor/work_team.hpp"

#include <sched.h>

namespace stable_stretch {

int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? static_cast<int>(reported) : 1;
}

WorkTeam::WorkTeam(int threads) {
    for (int member = 1; member < threads; ++member) {
        workers_.emplace_back([this, member] { work(member); });
    }
}

WorkTeam::~WorkTeam() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    started_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void WorkTeam::takePieces(int member) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < pieces_) {
        const std::size_t piece = next_++;
        const auto* const task = task_;
        lock.unlock();
        (*task)(piece, member);
        lock.lock();
    }
}

void WorkTeam::work(int member) {
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        started_.wait(lock, [&] { return ending_ || generation_ != seen; });
        if (ending_) {
            return;
        }
        seen = generation_;
        lock.unlock();
        takePieces(member);
        lock.lock();
        if (--working_ == 0) {
            finished_.notify_one();
        }
    }
}

void WorkTeam::run(std::size_t pieces, const std::function<void(std::size_t, int)>& task) {
    if (workers_.empty() || pieces <= 1) {
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            task(piece, 0);
        }
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        pieces_ = pieces;
        next_ = 0;
        working_ = static_cast<int>(workers_.size());
        ++generation_;
    }
    started_.notify_all();
    takePieces(0);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return working_ == 0; });
    task_ = nullptr;
    pieces_ = 0;
}

void WorkTeam::runOnEach(const std::function<void(int)>& task) {
    // One piece a thread: a thread that took one waits until all are taken, so none takes two.
    std::mutex gate;
    std::condition_variable allTaken;
    std::size_t taken = 0;
    const auto threads = static_cast<std::size_t>(size());
    run(threads, [&](std::size_t /*piece*/, int member) {
        {
            std::unique_lock<std::mutex> lock(gate);
            ++taken;
            allTaken.notify_all();
            allTaken.wait(lock, [&] { return taken == threads; });
        }
        task(member);
    });
}

}  // namespace stable_stretch
