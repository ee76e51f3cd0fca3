#pragma once
// A FUSE file system of one read-only file whose reads fail where a test says, served from a
// thread of the test by the kernel protocol on /dev/fuse: real I/O errors at a request each.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
    // Unmounts (detached if still busy) and removes the directory.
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

    // From now on every read of the file that touches a byte in [from, to) fails with EIO.
    void failReads(std::uint64_t from, std::uint64_t to);
    // From now on the file reports `size` bytes: its content cut there, or the content and
    // zeros after it. The kernel is told, and drops what it cached past the new end.
    void setSize(std::uint64_t size);
    // Drops every page of the file the kernel holds, those mapped by any process included:
    // the next access reads it from here again.
    void dropCachedPages();
    // Read requests that touched a failing range so far.
    [[nodiscard]] std::uint64_t failedReads() const { return failedReads_.load(); }

private:
    void serve();
    void answer(const char* request, std::size_t length);
    void reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0);
    void notifyInvalidate(std::int64_t offset);
    void fileAttributes(void* attributes, bool root) const;

    std::string name_;
    std::string content_;
    Caching caching_;
    std::filesystem::path mountPoint_;
    int device_ = -1;
    bool ready_ = false;
    std::string problem_;

    mutable std::mutex mutex_;  // guards what a test changes while the server reads it
    std::uint64_t size_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> faults_;

    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> failedReads_{0};
    std::vector<char> request_;
    std::thread server_;
};

}  // namespace stable_stretch::testing
