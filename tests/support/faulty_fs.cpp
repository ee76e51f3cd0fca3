/*
 * Mounts a FUSE file system on a fresh temporary directory and forks a server process that answers
 * the kernel's requests on the /dev/fuse descriptor, which the parent then closes. The test
 * process and the server share one Shared block in an anonymous shared mapping: the file's size,
 * the failing ranges, the counters and a notice handshake. In the server, serve() reads each
 * request and hands it to answer(), which replies through reply(). A second server thread runs
 * passNotices(), which writes an invalidation notice each time the test's invalidate() raises
 * noticesAsked, then raises noticesPassed to release the waiting test. The destructor unmounts,
 * sets stop so both server loops end, and reaps the server.
 */
#include "support/faulty_fs.hpp"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace stable_stretch::testing {

// Constructed in a mapping made before fork, so the test and the server see one copy; every field
// the two exchange is an atomic, as no lock could span the two processes.
struct FaultyFs::Shared {
    std::atomic<std::uint64_t> size{0};
    std::atomic<std::uint64_t> failedReads{0};
    std::atomic<bool> stop{false};
    // An invalidation asked of the server (counted, with its offset) and those it passed on.
    std::atomic<std::uint64_t> noticesAsked{0};
    std::atomic<std::uint64_t> noticesPassed{0};
    std::atomic<std::int64_t> noticeOffset{0};
    // Written before the count that covers them is raised.
    std::atomic<std::size_t> faultCount{0};
    // Slots [0, faultCount) hold half-open byte ranges [from, to); failReads fills a slot before
    // publishing the count with a release store, and the server reads only as many slots as its
    // acquire load of the count shows.
    std::pair<std::uint64_t, std::uint64_t> faults[kMostFaults] = {};
};

namespace {

// A lock-free atomic works on the shared bytes themselves; one that fell back on a lock would keep
// that lock out of the other process's reach.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "shared between processes");

constexpr std::uint64_t kFileNode = 2;  // the root is FUSE_ROOT_ID
// Room for the largest request and reply with the limits set at INIT (32 pages a read).
constexpr std::size_t kMessageRoom = std::size_t{1} << 20U;

// Must be called straight after the failing call, before anything else can change errno.
std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The part of a request body of type T, zeros where the kernel sent less.
template <typename T>
T bodyAs(const char* body, std::size_t size) {
    T value{};
    // Copying into a value, rather than casting the buffer, needs no alignment, and never reads
    // more than the request holds even when the struct is larger than what arrived.
    std::memcpy(&value, body, std::min(size, sizeof value));
    return value;
}

}  // namespace

// Each failing step records problem_ and returns with ready_ false; the destructor undoes exactly
// the steps that were reached, going by mounted_, server_, device_, mountPoint_ and shared_.
FaultyFs::FaultyFs(std::string name, std::string content, Caching caching)
    : name_(std::move(name)),
      content_(std::move(content)),
      caching_(caching),
      request_(kMessageRoom + FUSE_MIN_READ_BUFFER),
      reply_(kMessageRoom + sizeof(fuse_out_header)) {
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        problem_ = reason("mmap");
        return;
    }
    shared_ = new (memory) Shared;
    shared_->size = content_.size();
    // Non-blocking, so a read after poll reports EAGAIN rather than hanging when the request is
    // already gone.
    device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (device_ < 0) {
        problem_ = reason("cannot open /dev/fuse");
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "faulty_fs.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        problem_ = reason("mkdtemp");
        return;
    }
    mountPoint_ = pattern;
    // fd= hands the open device to the kernel as this mount's connection; rootmode is the root's
    // file type in octal (a directory), and user_id and group_id make the mount this user's.
    const std::string options = "fd=" + std::to_string(device_) +
                                ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                ",group_id=" + std::to_string(getgid());
    // Needs the right to mount; without it problem_ lets the test skip.
    if (mount("faulty_fs", mountPoint_.c_str(), "fuse", MS_NOSUID | MS_NODEV | MS_RDONLY,
              options.c_str()) != 0) {
        problem_ = reason("cannot mount a FUSE file system");
        return;
    }
    mounted_ = true;
    const pid_t parent = getpid();
    std::fflush(nullptr);  // nothing buffered for the server to write again
    server_ = fork();
    if (server_ < 0) {
        problem_ = reason("fork");
        return;
    }
    if (server_ == 0) {
        // Gone with the test: the device then closes, and what waits on the mount fails.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent) {
            // Notices go out from a thread of their own: the kernel may wait, to drop a page,
            // for a read the server has yet to answer.
            std::thread notices([this] { passNotices(); });
            // serve() returns once stop is set or the device fails; the join then waits for the
            // notice thread, which ends only on stop.
            serve();
            notices.join();
        }
        // _exit runs none of the copied process's exit handlers or static destructors.
        _exit(0);
    }
    // From here the server holds the only descriptor, so the connection ends when the server does.
    close(device_);
    device_ = -1;
    ready_ = true;
}

// Unmounting first stops new requests; the server is stopped only after, so it can still answer
// what the unmount waits on.
FaultyFs::~FaultyFs() {
    if (mounted_ && umount2(mountPoint_.c_str(), 0) != 0) {
        umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    if (server_ > 0) {
        // The server polls in 50 ms steps and the notice thread sleeps in 1 ms steps, so both see
        // stop soon and waitpid returns.
        shared_->stop = true;
        int status = 0;
        waitpid(server_, &status, 0);
    }
    if (device_ >= 0) {
        close(device_);
    }
    if (!mountPoint_.empty()) {
        rmdir(mountPoint_.c_str());
    }
    if (shared_ != nullptr) {
        // Pairs with the placement new in the constructor before the mapping goes.
        shared_->~Shared();
        munmap(shared_, sizeof(Shared));
    }
}

// Assumes a single caller at a time: the count is loaded, the next slot written, then the count
// raised. Ranges are never removed, and a 17th call throws.
void FaultyFs::failReads(std::uint64_t from, std::uint64_t to) {
    const std::size_t count = shared_->faultCount.load();
    if (count == kMostFaults) {
        throw std::length_error("FaultyFs: too many failing ranges");
    }
    shared_->faults[count] = {from, to};
    shared_->faultCount.store(count + 1, std::memory_order_release);
}

std::uint64_t FaultyFs::failedReads() const { return shared_->failedReads.load(); }

void FaultyFs::setSize(std::uint64_t size) {
    shared_->size = size;
    // The attributes dropped, then asked for: the kernel cuts or drops its pages on the news.
    invalidate(-1);
    // The stat result is unused: the call is there to make the kernel send GETATTR, and the
    // entry's zero attribute timeout (see LOOKUP) keeps it from being answered from a cache.
    struct stat status {};
    stat(path().c_str(), &status);
}

void FaultyFs::dropCachedPages() { invalidate(0); }

// The offset is stored before the count is raised, so the notice thread, which loads the count
// first, sees this offset. Two calls close together can share one notice carrying the later
// offset: with asked raised 3 to 4 to 5 before the thread looks, it writes once and stores 5,
// releasing both waiters. After 30 s with no notice passed, this throws.
void FaultyFs::invalidate(std::int64_t offset) {
    shared_->noticeOffset = offset;
    const std::uint64_t asked = ++shared_->noticesAsked;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shared_->noticesPassed < asked) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("FaultyFs: the server passed no notice");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs on its own thread in the server process. In a notice, unique stays zero and the error field
// carries the notice code; an offset of -1 drops only the attributes, 0 every cached page.
void FaultyFs::passNotices() {
    while (!shared_->stop) {
        const std::uint64_t asked = shared_->noticesAsked;
        if (shared_->noticesPassed == asked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        struct Notice {
            fuse_out_header header;
            fuse_notify_inval_inode_out body;
        } notice{};
        notice.header.len = sizeof notice;
        notice.header.error = FUSE_NOTIFY_INVAL_INODE;
        notice.body.ino = kFileNode;
        notice.body.off = shared_->noticeOffset;
        notice.body.len = 0;  // to the end
        // A failure leaves the pages cached: the test then sees what it expected not happen.
        [[maybe_unused]] const ssize_t written = write(device_, &notice, sizeof notice);
        // The snapshot, not a fresh load, is stored: a request raised during the write stays
        // unpassed and gets its own notice on the next turn.
        shared_->noticesPassed = asked;
    }
}

// The 50 ms poll bounds how long a set stop goes unseen. Each read returns one whole request; an
// error other than those skipped, such as ENODEV after the unmount, ends the loop.
void FaultyFs::serve() {
    while (!shared_->stop) {
        pollfd ready{device_, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const ssize_t got = read(device_, request_.data(), request_.size());
        if (got < 0) {
            // ENOENT: a request interrupted before it was read; ENODEV: unmounted.
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) {
                continue;
            }
            return;
        }
        answer(static_cast<std::size_t>(got));
    }
}

// Writes a fuse_attr into the caller's reply field; times stay zero. The block count is in
// 512-byte units: a size of 1000 gives (1000 + 511) / 512 = 2.
void FaultyFs::fileAttributes(void* attributes, bool root) const {
    fuse_attr attr{};
    attr.ino = root ? FUSE_ROOT_ID : kFileNode;
    attr.mode = root ? (S_IFDIR | 0755U) : (S_IFREG | 0444U);
    attr.nlink = root ? 2 : 1;
    attr.uid = getuid();
    attr.gid = getgid();
    attr.blksize = 4096;
    if (!root) {
        attr.size = shared_->size;
        attr.blocks = (attr.size + 511) / 512;
    }
    std::memcpy(attributes, &attr, sizeof attr);
}

void FaultyFs::answer(std::size_t length) {
    fuse_in_header header{};
    if (length < sizeof header) {
        return;
    }
    std::memcpy(&header, request_.data(), sizeof header);
    const char* body = request_.data() + sizeof header;
    // The body is bounded both by the bytes read and by the length the header claims.
    const std::size_t bodySize = std::min<std::size_t>(length, header.len) - sizeof header;
    switch (header.opcode) {
        // Flags stay zero, so no optional protocol feature is taken up; the kernel's readahead is
        // accepted as offered.
        case FUSE_INIT: {
            const auto in = bodyAs<fuse_init_in>(body, bodySize);
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = in.max_readahead;
            out.max_write = 4096;
            out.time_gran = 1;
            reply(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_LOOKUP: {
            // The name arrives NUL-terminated; strnlen keeps the search within the body. Only the
            // one name, looked up under the root, is found.
            const std::size_t nameLength = strnlen(body, bodySize);
            if (header.nodeid != FUSE_ROOT_ID || nameLength != name_.size() ||
                name_.compare(0, nameLength, body, nameLength) != 0) {
                reply(header.unique, -ENOENT);
                return;
            }
            fuse_entry_out out{};  // nothing cached: every size change is seen
            out.nodeid = kFileNode;
            out.generation = 1;
            fileAttributes(&out.attr, false);
            reply(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            // Any node other than the root is given the file's attributes.
            fileAttributes(&out.attr, header.nodeid == FUSE_ROOT_ID);
            reply(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_OPEN: {
            fuse_open_out out{};
            out.fh = 1;
            // No FOPEN_KEEP_CACHE: each open drops the pages an earlier one read.
            out.open_flags = caching_ == Caching::directIo ? FOPEN_DIRECT_IO : 0;
            reply(header.unique, 0, &out, sizeof out);
            return;
        }
        case FUSE_READ: {
            const auto in = bodyAs<fuse_read_in>(body, bodySize);
            // Pairs with the release store in failReads, so every counted slot is fully written.
            const std::size_t faults = shared_->faultCount.load(std::memory_order_acquire);
            for (std::size_t i = 0; i < faults; ++i) {
                const auto [from, to] = shared_->faults[i];
                // The read covers [offset, offset + size). With a range [4096, 8192), a read at 0
                // of 4096 bytes passes (4096 < 4096 is false) while one at 4096 fails. A matching
                // read fails whole, counted once however many ranges it touches.
                if (in.offset < to && from < in.offset + in.size) {
                    ++shared_->failedReads;
                    reply(header.unique, -EIO);
                    return;
                }
            }
            // Content of 10 bytes after setSize(100), read at 0 for 4096: end is 100, so 100 bytes
            // go out, zeroed and then the first 10 copied over. A read at or past the size gets an
            // empty reply.
            const std::uint64_t end = std::min<std::uint64_t>(
                {in.offset + in.size, shared_->size.load(), in.offset + kMessageRoom});
            // Past the content, zeros: the file grown by setSize.
            char* const data = reply_.data() + sizeof(fuse_out_header);
            std::size_t size = 0;
            if (in.offset < end) {
                size = end - in.offset;
                std::memset(data, 0, size);
                if (in.offset < content_.size()) {
                    content_.copy(data, std::min<std::uint64_t>(end, content_.size()) - in.offset,
                                  in.offset);
                }
            }
            // The data already sits just after the header in reply_, so reply() copies nothing.
            reply(header.unique, 0, data, size);
            return;
        }
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.frsize = 4096;
            out.st.namelen = 255;
            reply(header.unique, 0, &out, sizeof out);
            return;
        }
        // Succeed with an empty reply; the one file has nothing to release or flush.
        case FUSE_RELEASE:
        case FUSE_FLUSH:
        case FUSE_DESTROY:
            reply(header.unique, 0);
            return;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            return;  // these take no answer
        default:
            reply(header.unique, -ENOSYS);  // extended attributes among them
            return;
    }
}

// The body is moved next to the header unless it is already there, as READ's is; memmove copes
// with overlap. The header is written last so a body moved into place cannot overwrite it.
void FaultyFs::reply(std::uint64_t unique, int error, const void* body, std::size_t size) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + size);
    header.error = error;
    header.unique = unique;
    char* const message = reply_.data();
    if (size > 0 && body != message + sizeof header) {
        std::memmove(message + sizeof header, body, size);
    }
    std::memcpy(message, &header, sizeof header);
    // A request interrupted meanwhile is refused with ENOENT: nothing waits for it then.
    if (write(device_, message, header.len) < 0) {
        return;
    }
}

}  // namespace stable_stretch::testing
