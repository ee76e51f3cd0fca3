// Failures at their edges, with real faults: an input that cannot be read but is the
// output, one inode number on two file systems, writes stopped by a file-size limit or a
// full disk, a small stack, and the longest number a message shows whole.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/address_limit.hpp"
#include "support/sandbox.hpp"

namespace stable_stretch::testing {
namespace {

constexpr const char* kExample = "5\n1 3 2 5 4\n2\n1 3\n";
constexpr const char* kExampleAnswer = "2 3\n2 5\n";

// A tmpfs mounted at `where` for one test, taken off at its end (before the sandbox holding
// it goes). Mounting needs root; where it is refused, mounted() says so.
class ScratchMount {
public:
    ScratchMount(const std::filesystem::path& where, const char* options)
        : where_(where), mounted_(mountAt(where, options)) {}
    ~ScratchMount() {
        if (mounted_) {
            umount2(where_.c_str(), MNT_DETACH);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    ScratchMount(ScratchMount&&) = delete;
    ScratchMount& operator=(ScratchMount&&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }

private:
    static bool mountAt(const std::filesystem::path& where, const char* options) {
        std::filesystem::create_directory(where);
        return mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
    }

    std::filesystem::path where_;
    bool mounted_ = false;
};

// The program run as the user nobody (65534), who cannot read a file of mode 0200.
const std::vector<std::string> kAsNobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
constexpr uid_t kNobody = 65534;

// Gives the work directory and everything in it to nobody, and a way to it.
void handToNobody(const Sandbox& sandbox) {
    std::filesystem::permissions(sandbox.workDir().parent_path(),
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec);
    ASSERT_EQ(lchown(sandbox.workDir().c_str(), kNobody, kNobody), 0);
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.workDir())) {
        ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
}

// An input its user cannot read (mode 0200) may still be the output under another name: it
// is refused as the same file and left as it was, not emptied. An output that is another
// file is emptied as ever; one that cannot be told apart from the input is left alone.
TEST(FailureEdgesTest, AnInputThatCannotBeReadIsNeverEmptiedAsTheOutput) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv(1) to run the program as another user";
    }
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> setUp;  // after e.in is written
        std::vector<std::string> arguments;
        std::string standardError;
        const char* kept;            // the file whose content must stay as it was
        bool outputEmptied = false;  // "e.out", a file of its own, must be emptied
    };
    const std::string denied = "stable_stretch: e.in: Permission denied\n";
    const auto link = [](const char* target, const char* name) {
        return
            [=](const Sandbox& s) { std::filesystem::create_symlink(target, s.workDir() / name); };
    };
    const Case cases[] = {
        {"a symbolic link",
         link("e.in", "e.out"),
         {},
         denied + "stable_stretch: e.out: is the same file as e.in\n",
         "e.in"},
        {"a hard link",
         [](const Sandbox& s) {
             std::filesystem::create_hard_link(s.workDir() / "e.in", s.workDir() / "e.out");
         },
         {},
         denied + "stable_stretch: e.out: is the same file as e.in\n",
         "e.in"},
        {"the same name",
         [](const Sandbox&) {},
         {"e.in", "e.in"},
         denied + "stable_stretch: e.in: is the same file as e.in\n",
         "e.in"},
        {"another path",
         [](const Sandbox&) {},
         {"e.in", "./e.in"},
         denied + "stable_stretch: ./e.in: is the same file as e.in\n",
         "e.in"},
        {"the input a link to it",
         link("e.in", "in.txt"),
         {"in.txt", "e.in"},
         "stable_stretch: in.txt: Permission denied\n"
         "stable_stretch: e.in: is the same file as in.txt\n",
         "e.in"},
        {"another file",
         [](const Sandbox& s) { s.writeFile("e.out", "stale answers\n"); },
         {},
         denied,
         "e.in",
         true},
        {"an input that cannot be looked at",
         [](const Sandbox& s) {
             std::filesystem::create_directory(s.workDir() / "locked");
             s.writeFile("e.out", "stale answers\n");
         },
         {"locked/e.in"},
         "stable_stretch: locked/e.in: Permission denied\n",
         "e.out"},
    };
    for (const Case& c : cases) {
        const Sandbox sandbox;
        sandbox.writeFile("e.in", kExample);
        c.setUp(sandbox);
        handToNobody(sandbox);
        // "locked" stays root's: nobody cannot look inside it.
        if (std::filesystem::exists(sandbox.workDir() / "locked")) {
            ASSERT_EQ(lchown((sandbox.workDir() / "locked").c_str(), 0, 0), 0);
            std::filesystem::permissions(sandbox.workDir() / "locked",
                                         std::filesystem::perms::owner_all);
        }
        std::filesystem::permissions(sandbox.workDir() / "e.in",
                                     std::filesystem::perms::owner_write);
        const std::string before = sandbox.readFile(c.kept);
        const RunResult result =
            sandbox.runWith(c.arguments, Sandbox::Feed::heldPipe, "", kAsNobody);
        EXPECT_EQ(result.exitStatus, 1) << c.name;
        EXPECT_EQ(result.standardError, c.standardError) << c.name;
        EXPECT_EQ(sandbox.readFile(c.kept), before) << c.name;
        if (c.outputEmptied) {
            EXPECT_EQ(sandbox.readFile("e.out"), "") << c.name;
        }
    }
}

// Two files with one inode number, on two file systems, are two files: the output is
// written, not refused as the input. Two fresh tmpfs number their files alike.
TEST(FailureEdgesTest, OneInodeNumberOnTwoFileSystemsIsTwoFiles) {
    const Sandbox sandbox;
    const ScratchMount one(sandbox.workDir() / "one", "size=1m");
    const ScratchMount two(sandbox.workDir() / "two", "size=1m");
    if (!one.mounted() || !two.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    sandbox.writeFile("one/e.in", kExample);
    sandbox.writeFile("two/e.out", "stale answers\n");
    struct stat input {};
    struct stat output {};
    ASSERT_EQ(stat((sandbox.workDir() / "one/e.in").c_str(), &input), 0);
    ASSERT_EQ(stat((sandbox.workDir() / "two/e.out").c_str(), &output), 0);
    if (input.st_ino != output.st_ino) {
        GTEST_SKIP() << "the two tmpfs numbered their first files apart";
    }
    ASSERT_NE(input.st_dev, output.st_dev);
    // Named, and as standard output redirected by the shell.
    RunResult result = sandbox.runWith({"one/e.in", "two/e.out"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(sandbox.readFile("two/e.out"), kExampleAnswer);
    result = sandbox.runWith({"one/e.in", "-"}, Sandbox::Feed::heldPipe, "",
                             {"/bin/sh", "-c", "exec \"$0\" \"$@\" >> two/e.out"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(sandbox.readFile("two/e.out"), std::string(kExampleAnswer) + kExampleAnswer);
}

// The sequence 1 to 100 and 5000 queries of tolerance 99: 5000 lines "1 100\n", whose six
// bytes divide no power of two, so a write stopped at a block's end stops inside a line.
std::string sixByteAnswers(std::string& answers) {
    std::string input = "100\n";
    for (int i = 1; i <= 100; ++i) {
        input += std::to_string(i) + " ";
    }
    input += "\n5000\n";
    answers.clear();
    for (int i = 0; i < 5000; ++i) {
        input += "99\n";
        answers += "1 100\n";
    }
    return input;
}

// `file` is `before`, then whole answer lines, some of them.
::testing::AssertionResult wholeLinesAfter(const std::string& file, const std::string& before,
                                           const std::string& answers) {
    if (file.compare(0, before.size(), before) != 0) {
        return ::testing::AssertionFailure() << "what was there before is gone: " << file;
    }
    const std::string written = file.substr(before.size());
    if (written.empty() || written.size() % 6 != 0 ||
        written != answers.substr(0, written.size())) {
        return ::testing::AssertionFailure()
               << written.size() << " bytes written, ending \""
               << written.substr(written.size() < 8 ? 0 : written.size() - 8) << "\"";
    }
    return ::testing::AssertionSuccess();
}

// A write stopped by a file-size limit leaves the file ending at a whole line, named or as
// standard output, appended to or not; what was in it before the run is never cut.
TEST(FailureEdgesTest, AWriteStoppedByAFileSizeLimitLeavesWholeLines) {
    std::string answers;
    const std::string input = sixByteAnswers(answers);
    struct Case {
        const char* redirection;  // the shell's, for standard output
        std::vector<std::string> arguments;
        std::string before;  // what out.txt holds before the run
        const char* label;
    };
    const Case cases[] = {
        {"", {"e.in", "out.txt"}, "", "out.txt"},
        {"", {"e.in", "out.txt"}, std::string(100000, 's'), "out.txt"},
        {"> out.txt", {"e.in", "-"}, "", "standard output"},
        {">> out.txt", {"e.in", "-"}, "kept\n", "standard output"},
    };
    for (const Case& c : cases) {
        const Sandbox sandbox;
        sandbox.writeFile("e.in", input);
        sandbox.writeFile("out.txt", c.before);
        // "ulimit -f 4" allows a few kilobytes in any shell's unit of blocks.
        const std::string script =
            std::string("ulimit -f 4 && exec \"$0\" \"$@\" ") + c.redirection;
        const RunResult result =
            sandbox.runWith(c.arguments, Sandbox::Feed::heldPipe, "", {"/bin/sh", "-c", script});
        const std::string where = c.arguments[1] + " " + c.redirection;
        EXPECT_EQ(result.exitStatus, 1) << where;
        EXPECT_EQ(result.standardError,
                  "stable_stretch: " + std::string(c.label) + ": File too large\n")
            << where;
        const std::string kept = c.redirection == std::string(">> out.txt") ? c.before : "";
        EXPECT_TRUE(wholeLinesAfter(sandbox.readFile("out.txt"), kept, answers)) << where;
    }
    // Written over the start of a longer file ("1<>"), the run's bytes are not the file's
    // end: nothing is cut, the old bytes past the limit stay.
    const Sandbox sandbox;
    sandbox.writeFile("e.in", input);
    const std::string old(40000, 'x');
    sandbox.writeFile("out.txt", old);
    const RunResult result =
        sandbox.runWith({"e.in", "-"}, Sandbox::Feed::heldPipe, "",
                        {"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\" 1<> out.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string file = sandbox.readFile("out.txt");
    const std::size_t written = file.find('x');
    ASSERT_EQ(file.size(), old.size());
    ASSERT_NE(written, std::string::npos);
    EXPECT_GT(written, 0U);
    EXPECT_EQ(file.substr(0, written), answers.substr(0, written));
    EXPECT_EQ(file.substr(written), old.substr(written));
}

// A full disk likewise: a tmpfs of 16 KiB takes part of a 30000-byte write.
TEST(FailureEdgesTest, AWriteStoppedByAFullDiskLeavesWholeLines) {
    std::string answers;
    const std::string input = sixByteAnswers(answers);
    for (const bool named : {true, false}) {
        const Sandbox sandbox;
        const ScratchMount small(sandbox.workDir() / "small", "size=16k");
        if (!small.mounted()) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        sandbox.writeFile("e.in", input);
        const RunResult result =
            named ? sandbox.runWith({"e.in", "small/e.out"})
                  : sandbox.runWith({"e.in", "-"}, Sandbox::Feed::heldPipe, "",
                                    {"/bin/sh", "-c", "exec \"$0\" \"$@\" > small/e.out"});
        const std::string label = named ? "small/e.out" : "standard output";
        EXPECT_EQ(result.exitStatus, 1) << label;
        EXPECT_EQ(result.standardError, "stable_stretch: " + label + ": No space left on device\n");
        EXPECT_TRUE(wholeLinesAfter(sandbox.readFile("small/e.out"), "", answers)) << label;
    }
}

// A number beyond 32 bits is shown as written up to 40 characters, and cut short past them.
TEST(FailureEdgesTest, ANumberIsShownWholeUpToFortyCharacters) {
    for (const std::size_t length : {39U, 40U, 41U}) {
        std::string number(length, '9');
        number[0] = '+';
        const std::string shown =
            length <= 40 ? number
                         : number.substr(0, 40) + "... (" + std::to_string(length) + " characters)";
        const Sandbox sandbox;
        sandbox.writeFile("e.in", "1 5 2 0 " + number + " 1");
        const RunResult result = sandbox.run();
        EXPECT_EQ(result.exitStatus, 1) << length;
        EXPECT_EQ(result.standardError, "stable_stretch: e.in: tolerance " + shown +
                                            " of query 2 is outside the 32-bit range "
                                            "[-2147483648, 2147483647]\n")
            << length;
        EXPECT_EQ(sandbox.readFile("e.out"), "1 1\n") << length;
    }
}

// A stack limit as small as the one `cat` runs within (16 KiB, an empty environment): every
// way a run ends, warnings and refusals in both forms included, ends as without the limit,
// never by a signal. Buffers of 16 KiB for a warning's place, 12 KiB for a refusal's text and
// the 8 KiB an unbuffered standard error takes for each message overran it. Each run a few
// times, as where the stack starts moves from run to run.
TEST(FailureEdgesTest, EveryWayARunEndsFitsASmallStack) {
    if (const char* why = sanitizerBeyondAddressLimits(); why != nullptr) {
        GTEST_SKIP() << why;
    }
    const Sandbox sandbox;
    sandbox.writeFile("e.in", kExample);
    sandbox.writeFile("warn.in", "5\n1 3 2 5 4\n2\n1 x\n");
    sandbox.writeFile("rest.in", "5\n1 3 2 5 4\n2\n1 3 junk\n");
    sandbox.writeFile("refuse.in", "5\n1 3 2 5 99999999999\n2\n1 3\n");
    std::string large = "300000\n";  // read where it lies, and on several threads
    for (int i = 0; i < 300000; ++i) {
        large += std::to_string(i % 977 * 1000) + (i % 10 == 9 ? "\n" : " ");
    }
    sandbox.writeFile("large.in", large + "3\n0 5000 999999\n");
    sandbox.writeFile("series.txt", "1.5\n2.25\n3\n");
    sandbox.writeFile("word.txt", "1.5\n2.25\nabc\n");
    sandbox.writeFile("band.txt", "1.5\n99999999999\n");
    sandbox.writeFile("pushed.txt", "100000\n0.0001\n");
    sandbox.writeFile("empty.txt", "");
    const std::vector<std::vector<std::string>> runs = {{"e.in", "-"},
                                                        {"warn.in", "-"},
                                                        {"rest.in", "-"},
                                                        {"refuse.in", "-"},
                                                        {"large.in", "-"},
                                                        {"missing.in", "-"},
                                                        {"-t", "1", "series.txt"},
                                                        {"-t", "1", "-t", "2", "series.txt"},
                                                        {"-t", "1", "word.txt"},
                                                        {"-t", "1", "band.txt"},
                                                        {"-t", "1", "pushed.txt"},
                                                        {"-t", "1", "empty.txt"},
                                                        {"--help"},
                                                        {"--bogus"}};
    const std::vector<std::string> small = {"/usr/bin/env", "-i", "/usr/bin/prlimit",
                                            "--stack=16384", "--"};
    for (const std::vector<std::string>& arguments : runs) {
        const RunResult free = sandbox.runWith(arguments, Sandbox::Feed::heldPipe, "", {});
        for (int round = 0; round < 4; ++round) {
            const RunResult limited =
                sandbox.runWith(arguments, Sandbox::Feed::heldPipe, "", small);
            const std::string what = arguments.front() + " " + arguments.back();
            EXPECT_EQ(limited.exitStatus, free.exitStatus) << what << limited.standardError;
            EXPECT_EQ(limited.standardError, free.standardError) << what;
            EXPECT_EQ(limited.standardOutput, free.standardOutput) << what;
        }
    }
}

}  // namespace
}  // namespace stable_stretch::testing
