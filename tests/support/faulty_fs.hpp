#pragma once
// A FUSE file system of one read-only file whose reads fail where a test says, served by a
// child process speaking the kernel protocol on /dev/fuse: real I/O errors, a process each.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace stable_stretch::testing {

class FaultyFs {
public:
    // How the kernel is told to read the file: through its page cache (as a disk's file is
    // read, and as a mapping always is), or straight from the server for read(2) and pread(2).
    enum class Caching : std::uint8_t { pageCache, directIo };

    // Mounts on a fresh directory in the temporary directory, holding the file `name` with
    // `content`. Never throws: ready() says whether it is mounted, problem() why not.
    FaultyFs(std::string name, std::string content, Caching caching = Caching::pageCache);
    // Unmounts (detached if still busy), ends the server and removes the directory.
    ~FaultyFs();
    FaultyFs(const FaultyFs&) = delete;
    FaultyFs& operator=(const FaultyFs&) = delete;
    FaultyFs(FaultyFs&&) = delete;
    FaultyFs& operator=(FaultyFs&&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }
    // Why it is not mounted, for GTEST_SKIP: no /dev/fuse, no right to mount, ...
    [[nodiscard]] const std::string& problem() const { return problem_; }
    // The file's path.
    [[nodiscard]] std::filesystem::path path() const { return mountPoint_ / name_; }

    // From now on every read of the file that touches a byte in [from, to) fails with EIO
    // (at most kMostFaults ranges).
    void failReads(std::uint64_t from, std::uint64_t to);
    static constexpr std::size_t kMostFaults = 16;
    // From now on the file reports `size` bytes: its content cut there, or the content and
    // zeros after it. The kernel is told, and drops what it cached past the new end.
    void setSize(std::uint64_t size);
    // Drops every page of the file the kernel holds, those mapped by any process included:
    // the next access reads it from the server again.
    void dropCachedPages();
    // Read requests that touched a failing range so far.
    [[nodiscard]] std::uint64_t failedReads() const;

    struct Shared;  // what the test changes and the server reads, in memory both map

private:
    void serve();
    void answer(std::size_t length);
    void reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0);
    // Asks the server to tell the kernel the file's cached pages from `offset` on (-1: only
    // its attributes) are stale, and waits until it has.
    void invalidate(std::int64_t offset);
    void passNotices();
    void fileAttributes(void* attributes, bool root) const;

    std::string name_;
    std::string content_;
    Caching caching_;
    std::filesystem::path mountPoint_;
    int device_ = -1;
    bool mounted_ = false;
    bool ready_ = false;
    std::string problem_;
    Shared* shared_ = nullptr;
    // The server is a process of its own, and the only one holding the device: a test killed
    // while it waits on the file system (a hang's time limit) is answered by it, or, killed
    // with it, released by the end of the connection that the server's end brings. A server
    // thread would die with the test and leave it waiting in its exit for good.
    pid_t server_ = -1;
    // The server's buffers, made before it is forked: it allocates nothing.
    std::vector<char> request_;
    std::vector<char> reply_;
};

}  // namespace stable_stretch::testing
