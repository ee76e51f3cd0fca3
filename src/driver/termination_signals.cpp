#include "driver/termination_signals.hpp"

#include <csignal>

#include "driver/progress_line.hpp"

namespace stable_stretch {

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Set before any handler is installed, never changed after.
ProgressLine* lineToClear = nullptr;

extern "C" void endBySignal(int number) {
    lineToClear->clear();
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
}

}  // namespace

void clearOnTermination(ProgressLine& line) {
    lineToClear = &line;
    struct sigaction caught {};
    caught.sa_handler = endBySignal;
    caught.sa_flags = SA_RESTART;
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

}  // namespace stable_stretch
