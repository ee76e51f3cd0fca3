#include "driver/termination_signals.hpp"

#include <csignal>
#include <cstdlib>

#include "driver/line_writer.hpp"
#include "driver/progress_line.hpp"

namespace stable_stretch {

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The only state a signal handler reads: set before any handler is installed, or while one
// cannot run in between (the run's own thread sets it, and the handler runs on that thread).
ProgressLine* volatile lineToClear = nullptr;
LineWriter* volatile linesToKeep = nullptr;
volatile std::sig_atomic_t pending = 0;

[[noreturn]] void endBy(int number) {
    if (lineToClear != nullptr) {
        lineToClear->clear();
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(number, &byDefault, nullptr);
    // Raised again while the handler blocks it, then let through: the default action ends
    // the process here.
    raise(number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::_Exit(128 + number);  // not reached: the signal's default action ends the process
}

extern "C" void endBySignal(int number) {
    if (pending == 0 && linesToKeep != nullptr) {
        if (linesToKeep->writing()) {
            // Returns into the write, which the signal interrupts (no SA_RESTART) or lets
            // finish; the writer then finishes the line and ends the run by this signal.
            pending = number;
            return;
        }
        linesToKeep->writeOutAtTermination();
    }
    // A second signal, while a writer finishes its line, ends the run at once.
    endBy(number);
}

}  // namespace

void clearOnTermination(ProgressLine& line) {
    lineToClear = &line;
    struct sigaction caught {};
    caught.sa_handler = endBySignal;
    // No SA_RESTART: a write that waits on a pipe returns to the writer, which ends the run.
    caught.sa_flags = 0;
    // No second termination signal interrupts the handler.
    sigemptyset(&caught.sa_mask);
    for (const int number : kTerminating) {
        sigaddset(&caught.sa_mask, number);
    }
    for (const int number : kTerminating) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(number, &caught, nullptr);
        }
    }
}

void keepLinesOnTermination(LineWriter* lines) { linesToKeep = lines; }

int terminationPending() { return pending; }

void endByPendingTermination() { endBy(pending); }

}  // namespace stable_stretch
