#include "processor/work_team.hpp"

#include <new>
#include <system_error>

#include <pthread.h>
#include <sched.h>

#include <csignal>

#include "processor/address_headroom.hpp"

namespace stable_stretch {

namespace {

// About 100 microseconds of spinning before a thread sleeps.
constexpr int kSpins = 4000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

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

WorkTeam::WorkTeam(int threads) : spin_(threads <= availableProcessors()) {
    // Each thread takes a stack of address space: under a limit (ulimit -v) the caller keeps
    // its headroom, and a team that cannot leave it that is the caller alone.
    const AddressHeadroom headroom;
    if (!headroom.held()) {
        return;
    }
    try {
        workers_.reserve(static_cast<std::size_t>(threads > 1 ? threads - 1 : 0));
    } catch (const std::bad_alloc&) {
        return;
    }
    // The workers take no signal sent to the process (an interrupt, a termination): those go
    // to the caller's thread, whose handler may then count on it. A thread inherits its
    // creator's mask; the faults a thread causes itself (a lost page of a mapped file) stay
    // its own.
    sigset_t all;
    sigfillset(&all);
    for (const int own : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
        sigdelset(&all, own);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &all, &before);
    for (int member = 1; member < threads; ++member) {
        try {
            workers_.emplace_back([this, member] { work(member); });
        } catch (const std::system_error&) {
            break;  // the system gives no more threads (a limit, no memory for a stack)
        } catch (const std::bad_alloc&) {
            break;  // nor the memory for a thread's state
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WorkTeam::~WorkTeam() {
    ending_.store(true);
    { const std::lock_guard<std::mutex> lock(mutex_); }
    started_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

template <class Done>
void WorkTeam::await(Done done, std::condition_variable& wake, int& sleepers) {
    for (int spin = 0; spin_ && spin < kSpins; ++spin) {
        if (done()) {
            return;
        }
        pause();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    ++sleepers;
    wake.wait(lock, done);
    --sleepers;
}

void WorkTeam::takePieces(int member) {
    for (;;) {
        const std::size_t piece = next_.fetch_add(1);
        if (piece >= pieces_) {
            return;
        }
        (*task_)(piece, member);
    }
}

void WorkTeam::work(int member) {
    std::size_t seen = 0;
    for (;;) {
        await([&] { return ending_.load() || generation_.load() != seen; }, started_,
              workersAsleep_);
        if (ending_.load()) {
            return;
        }
        seen = generation_.load();
        takePieces(member);
        if (working_.fetch_sub(1) == 1) {
            // The last one out wakes the caller, if it sleeps.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (callerAsleep_ > 0) {
                finished_.notify_one();
            }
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
    task_ = &task;
    pieces_ = pieces;
    next_.store(0);
    working_.store(static_cast<int>(workers_.size()));
    generation_.fetch_add(1);
    {
        // A worker that looked at the generation before it moved on sleeps, or is about to,
        // under the lock: this finds it counted and wakes it.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (workersAsleep_ > 0) {
            started_.notify_all();
        }
    }
    takePieces(0);
    await([&] { return working_.load() == 0; }, finished_, callerAsleep_);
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
