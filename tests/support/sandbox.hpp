#pragma once
// Runs the built program in a fresh directory of its own and captures what it leaves.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stable_stretch::testing {

struct RunResult {
    int exitStatus = -1;    // -1 when the program did not exit normally
    bool timedOut = false;  // killed when it ran past the sandbox's time limit
    std::string standardOutput;
    std::string standardError;
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    Sandbox(Sandbox&&) = delete;
    Sandbox& operator=(Sandbox&&) = delete;

    // The program's working directory.
    [[nodiscard]] const std::filesystem::path& workDir() const { return workDir_; }

    void writeFile(const std::string& name, const std::string& content) const;
    [[nodiscard]] std::string readFile(const std::string& name) const;

    // Runs the program with the work directory as its current directory. Its standard input
    // is a pipe held open, so a program that waited on the console would hang the test.
    // A launcher, such as {"/usr/bin/time", "-o", "file"}, goes before the program's path;
    // without one, the words of STABLE_STRETCH_LAUNCHER do, if it is set.
    [[nodiscard]] RunResult run(const std::vector<std::string>& launcher = {}) const;

    // How the program's standard input is given by runWith.
    enum class Feed : std::uint8_t { heldPipe, pipe, file };

    // Runs the program with `arguments` after its name (and --threads=N first, where the
    // test run sets STABLE_STRETCH_TEST_THREADS to N), under STABLE_STRETCH_LAUNCHER, or
    // `launcher` if given, its standard input a pipe held open, or `standardInput` through
    // a pipe or from a regular file.
    [[nodiscard]] RunResult runWith(const std::vector<std::string>& arguments,
                                    Feed feed = Feed::heldPipe,
                                    const std::string& standardInput = "",
                                    const std::vector<std::string>& launcher = {}) const;

    // Runs `command` (the program found on PATH, and its arguments) as it is, in the work
    // directory.
    [[nodiscard]] RunResult runCommand(const std::vector<std::string>& command) const;

    // The built program's path.
    static const char* programPath();

    // How long a run may take before it is killed (SIGKILL), so that a program that hangs
    // fails its test instead of holding up the suite.
    void setTimeLimit(std::chrono::seconds limit) { timeLimit_ = limit; }

private:
    [[nodiscard]] RunResult execute(std::vector<std::string> words, Feed feed,
                                    const std::string& standardInput) const;

    std::filesystem::path root_;
    std::filesystem::path workDir_;
    // Generous: valgrind (STABLE_STRETCH_LAUNCHER) is slow, and ctest's limit is 300 s a test.
    std::chrono::seconds timeLimit_{120};
};

}  // namespace stable_stretch::testing
