#pragma once
// Runs the built program with a pseudo-terminal of its own as its controlling terminal and
// standard error, fed through a pipe the test writes to; the terminal's bytes are gathered.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "support/sandbox.hpp"

namespace stable_stretch::testing {

class TerminalRun {
public:
    // Starts the program with `arguments` in `sandbox`'s work directory, with "{terminal}" in
    // them replaced by the terminal's name, as the leader of a
    // session whose terminal has no echo (a ^C typed there interrupts it without showing).
    // Standard output is the terminal too; standard input a pipe. Signals in `ignored` are
    // ignored from the start, as under nohup. Throws when the terminal cannot be had.
    TerminalRun(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                const std::vector<int>& ignored = {});
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;
    TerminalRun(TerminalRun&&) = delete;
    TerminalRun& operator=(TerminalRun&&) = delete;

    // Writes all of `text` to the program's input, gathering the terminal meanwhile; false
    // if the program ends first or `limit` passes.
    bool feed(std::string_view text, std::chrono::seconds limit = std::chrono::seconds{30});

    // Feeds `text` again and again until `wanted` shows on the terminal; false if the
    // program ends first or `limit` passes.
    bool feedUntilShown(std::string_view text, std::string_view wanted,
                        std::chrono::seconds limit = std::chrono::seconds{30});

    // Keys typed on the terminal, such as "\x03" for ^C.
    void type(std::string_view keys) const;

    void signal(int number) const;

    // Whether the program still runs, after gathering the terminal for `wait`.
    bool runsAfter(std::chrono::milliseconds wait);

    // Closes the input, waits for the program to end (killed after `limit`) and returns
    // its wait status, the terminal gathered to the last byte.
    int finish(std::chrono::seconds limit = std::chrono::seconds{30});

    [[nodiscard]] const std::string& terminal() const { return terminal_; }

    // The terminal's name, such as /dev/pts/3.
    [[nodiscard]] const std::string& terminalName() const { return name_; }

private:
    // Reads what the terminal has, waiting up to `wait` for the first bytes.
    void gather(std::chrono::milliseconds wait);
    bool ended();

    pid_t child_ = -1;
    int status_ = -1;
    int master_ = -1;
    int slave_ = -1;  // held open, so the terminal is never hung up under the test
    int input_ = -1;
    std::string terminal_;
    std::string name_;
    std::size_t fedInto_ = 0;  // how far into the text of feedUntilShown the last write got
    struct sigaction previousPipe_ {};
};

}  // namespace stable_stretch::testing
