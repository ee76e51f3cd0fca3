/*
 * Starts the program in a forked child that leads a new session, with a fresh pseudo-terminal as
 * its controlling terminal, standard output and standard error, and the read end of a non-blocking
 * pipe as standard input. The test writes to the pipe (feed, feedUntilShown), types on the master
 * side (type) and collects everything the program shows into terminal_ by polling the master
 * (gather). ended reaps the child without blocking and keeps its wait status; finish and the
 * destructor end the run. SIGPIPE is ignored in the test process for the object's life and
 * restored by the destructor.
 */
#include "support/terminal_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace stable_stretch::testing {

TerminalRun::TerminalRun(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                         const std::vector<int>& ignored)
    : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    // grantpt and unlockpt must both succeed before the slave side named by ptsname_r can be
    // opened.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal name");
    }
    name_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) {
        throw std::runtime_error("cannot open the pseudo-terminal");
    }
    // With echo off, keys written by type are not copied back into what gather reads.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave_, TCSANOW, &settings);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    input_ = pipeEnds[1];
    // A full pipe then makes write fail with EAGAIN instead of blocking, so feed can keep
    // gathering the terminal while the program is not reading.
    fcntl(input_, F_SETFL, O_NONBLOCK);
    // The program may end while it is fed: a refused write is no failure here.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // The old action is kept so the destructor can restore it.
    sigaction(SIGPIPE, &ignore, &previousPipe_);

    // Everything the child needs is made before fork: it may only make system calls.
    std::vector<std::string> words{Sandbox::programPath()};
    for (const std::string& argument : arguments) {
        words.push_back(argument == "{terminal}" ? name_ : argument);
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string directory = sandbox.workDir().string();
    child_ = fork();
    if (child_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child_ == 0) {
        // The child starts with an empty signal mask and default SIGPIPE, so the test process's
        // SIGPIPE setting does not carry through execv.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &byDefault, nullptr);
        for (const int number : ignored) {
            sigaction(number, &ignore, nullptr);
        }
        // A new session, and the terminal its controlling one: ^C reaches the program.
        const int terminal = setsid() < 0 ? -1 : open(name, O_RDWR);
        // Any failed step exits with 127, and the parent sees that as the wait status.
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || dup2(pipeEnds[0], 0) < 0 ||
            dup2(terminal, 1) < 0 || dup2(terminal, 2) < 0 || chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Once the child ends, no reader is left, so a later write fails with EPIPE instead of filling
    // the pipe.
    close(pipeEnds[0]);
}

TerminalRun::~TerminalRun() {
    // A status_ of -1 means the child has not been reaped yet.
    if (child_ > 0 && status_ == -1) {
        kill(child_, SIGKILL);
        waitpid(child_, &status_, 0);
    }
    for (const int descriptor : {master_, slave_, input_}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    sigaction(SIGPIPE, &previousPipe_, nullptr);
}

void TerminalRun::gather(std::chrono::milliseconds wait) {
    pollfd ready{master_, POLLIN, 0};
    auto timeout = static_cast<int>(wait.count());
    // Only the first poll waits. After bytes arrive, the timeout drops to 0, which drains what is
    // ready without further waiting.
    while (poll(&ready, 1, timeout) == 1 && (ready.revents & POLLIN) != 0) {
        char bytes[4096];
        const ssize_t got = read(master_, bytes, sizeof bytes);
        if (got <= 0) {
            return;
        }
        terminal_.append(bytes, static_cast<std::size_t>(got));
        timeout = 0;
    }
}

bool TerminalRun::ended() {
    // When waitpid does not return the child, status_ is reset to -1, so only a reaped child
    // counts as ended.
    if (status_ == -1 && waitpid(child_, &status_, WNOHANG) != child_) {
        status_ = -1;
    }
    return status_ != -1;
}

bool TerminalRun::feed(std::string_view text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!text.empty()) {
        const ssize_t wrote = write(input_, text.data(), text.size());
        if (wrote > 0) {
            text.remove_prefix(static_cast<std::size_t>(wrote));
        } else if (errno != EAGAIN || ended() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // After a write there is no wait; when the pipe is full it waits 5 ms so the program can
        // drain it.
        gather(std::chrono::milliseconds{wrote > 0 ? 0 : 5});
    }
    return true;
}

bool TerminalRun::feedUntilShown(std::string_view text, std::string_view wanted,
                                 std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Only output that appears after this call counts as a match.
    const std::size_t seen = terminal_.size();
    while (terminal_.find(wanted, seen) == std::string::npos) {
        if (ended() || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Up to a page of `text` over and over, from where the last write stopped in it, then
        // a look at the terminal: a program that takes the input as fast as it comes would
        // otherwise keep the test writing and never looking.
        std::string block;
        // For example, a 3-byte text gives a 4098-byte block. If a write takes 4000 bytes,
        // fedInto_ becomes 4000 % 3 = 1, and the next write starts one byte into the text.
        while (block.size() < 4096) {
            block += text;
        }
        const ssize_t wrote = write(input_, block.data() + fedInto_, block.size() - fedInto_);
        if (wrote > 0) {
            fedInto_ = (fedInto_ + static_cast<std::size_t>(wrote)) % text.size();
        }
        gather(std::chrono::milliseconds{5});
    }
    return true;
}

void TerminalRun::type(std::string_view keys) const {
    // Bytes written to the master reach the program as typed input, so the line discipline turns
    // ^C into SIGINT.
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("cannot type on the terminal");
    }
}

void TerminalRun::signal(int number) const { kill(child_, number); }

bool TerminalRun::runsAfter(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline && !ended()) {
        gather(std::chrono::milliseconds{5});
    }
    return !ended();
}

int TerminalRun::finish(std::chrono::seconds limit) {
    // Closing the pipe gives the program end of file. Setting -1 keeps the destructor from closing
    // it twice.
    close(input_);
    input_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child_, SIGKILL);
            waitpid(child_, &status_, 0);
            // -1 is never a wait status, so it marks a run killed at the limit.
            return -1;
        }
        gather(std::chrono::milliseconds{10});
    }
    gather(std::chrono::milliseconds{0});
    return status_;
}

}  // namespace stable_stretch::testing
