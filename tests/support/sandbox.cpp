/*
 * Runs the program or any command in a fresh temporary directory. The constructor makes the
 * directory and a work subdirectory, where writeFile and readFile act and where each run starts.
 * execute() forks, points the child's standard output and error at files in the root and its
 * standard input at a pipe or a file, execs, then waits up to timeLimit_, killing the child on
 * overrun, and returns the exit status and the captured output. The destructor removes the whole
 * tree.
 */
#include "support/sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stable_stretch::testing {

namespace {

// Reads the whole file as bytes; a file that cannot be opened throws.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// STABLE_STRETCH_LAUNCHER, split at blanks, runs every program under a tool such as
// valgrind without changing the tests.
std::vector<std::string> launcherFromEnvironment() {
    std::vector<std::string> words;
    const char* setting = std::getenv("STABLE_STRETCH_LAUNCHER");
    std::istringstream in(setting != nullptr ? setting : "");
    // Splits at any white space; an unset variable gives no words, so runs are not wrapped.
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// STABLE_STRETCH_TEST_THREADS, if set, is given to every run as --threads=N: the suite run
// again at several thread counts must find the same bytes.
std::vector<std::string> threadsFromEnvironment() {
    const char* setting = std::getenv("STABLE_STRETCH_TEST_THREADS");
    // An empty value counts as unset.
    if (setting == nullptr || *setting == '\0') {
        return {};
    }
    return {std::string("--threads=") + setting};
}

// Waits for `child` to end, killing it first if it runs past `limit`; true when it was killed.
// Without pidfd_open (a kernel before 5.3) it simply waits.
bool waitWithin(pid_t child, std::chrono::seconds limit, int& status) {
#ifdef SYS_pidfd_open
    // The descriptor becomes readable when the child ends, which lets poll wait for the end with a
    // timeout.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
    const int handle = -1;
#endif
    bool killed = false;
    if (handle >= 0) {
        pollfd ended{handle, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The remaining time is clamped at 0, so a passed deadline polls once without waiting,
            // and a still-running child is then killed.
            const int polled =
                poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (polled > 0) {
                break;
            }
            if (polled == 0) {
                kill(child, SIGKILL);
                killed = true;
                break;
            }
            // An interrupted poll loops back with the time recomputed; any other error gives up
            // the limit and simply waits.
            if (errno != EINTR) {
                break;
            }
        }
        close(handle);
    }
    // Reached on every path, so the child is reaped and its status filled whether it ended, was
    // killed or was never timed.
    if (waitpid(child, &status, 0) != child) {
        throw std::runtime_error("waitpid failed");
    }
    return killed;
}

}  // namespace

Sandbox::Sandbox() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stable_stretch.XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = buffer.data();
    workDir_ = root_ / "work";
    std::filesystem::create_directory(workDir_);
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // The error code keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(root_, ignored);
}

void Sandbox::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream out(workDir_ / name, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + name);
    }
}

std::string Sandbox::readFile(const std::string& name) const { return slurp(workDir_ / name); }

const char* Sandbox::programPath() { return STABLE_STRETCH_EXE; }

// No arguments, and a held pipe: standard input gets no bytes and no end until the program exits.
RunResult Sandbox::run(const std::vector<std::string>& launcher) const {
    return runWith({}, Feed::heldPipe, "", launcher);
}

RunResult Sandbox::runWith(const std::vector<std::string>& arguments, Feed feed,
                           const std::string& standardInput,
                           const std::vector<std::string>& launcher) const {
    // An explicit launcher replaces the environment's. The command reads launcher words, the
    // program, the threads flag, then the arguments: with launcher "valgrind -q" and threads set
    // to 4, it is valgrind -q, the program, --threads=4, then the arguments.
    std::vector<std::string> words = launcher.empty() ? launcherFromEnvironment() : launcher;
    words.emplace_back(STABLE_STRETCH_EXE);
    const std::vector<std::string> threads = threadsFromEnvironment();
    words.insert(words.end(), threads.begin(), threads.end());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return execute(std::move(words), feed, standardInput);
}

// Neither launcher nor threads flag is added.
RunResult Sandbox::runCommand(const std::vector<std::string>& command) const {
    return execute(command, Feed::heldPipe, "");
}

RunResult Sandbox::execute(std::vector<std::string> words, Feed feed,
                           const std::string& standardInput) const {
    // The argument vector is built before fork: the child may only exec.
    std::vector<char*> argv;
    // The pointers stay valid because words is not changed again before exec.
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Kept in the root, outside the work directory, so they never mix with the files the program
    // reads or writes.
    const std::string outPath = (root_ / "stdout").string();
    const std::string errPath = (root_ / "stderr").string();
    const std::string inPath = (root_ / "stdin").string();
    if (feed == Feed::file) {
        std::ofstream in(inPath, std::ios::binary | std::ios::trunc);
        in << standardInput;
        if (!in.flush()) {
            throw std::runtime_error("cannot write the standard input");
        }
    }
    // Made for every feed: for the pipe feeds its read end becomes standard input.
    int console[2];
    if (pipe(console) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // Only plain system calls between fork and exec: the parent has a single thread.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = feed == Feed::file ? open(inPath.c_str(), O_RDONLY) : console[0];
        // Any failed setup exits with 127, the same status as a failed exec.
        if (out < 0 || err < 0 || in < 0 || chdir(workDir_.c_str()) != 0 || dup2(in, 0) < 0 ||
            dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(127);
        }
        // The child keeps only its standard input; its own copy of the write end would otherwise
        // keep the program from ever seeing the end of input.
        close(console[0]);
        close(console[1]);
        execvp(argv[0], argv.data());  // a launcher may be named without its path
        _exit(127);
    }
    close(console[0]);
    if (feed == Feed::pipe) {
        // The program may stop reading early: a write it refuses is no failure here.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < standardInput.size()) {
            const ssize_t wrote =
                write(console[1], standardInput.data() + done, standardInput.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        // Closing the write end gives the program the end of its input.
        close(console[1]);
        std::signal(SIGPIPE, previous);
    }
    int status = 0;
    RunResult result;
    result.timedOut = waitWithin(child, timeLimit_, status);
    // For the held pipe and the file feed, the write end is closed only after the child has ended.
    if (feed != Feed::pipe) {
        close(console[1]);
    }
    // -1 when a signal ended the child, the kill at the time limit included.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.standardOutput = slurp(outPath);
    result.standardError = slurp(errPath);
    return result;
}

}  // namespace stable_stretch::testing
