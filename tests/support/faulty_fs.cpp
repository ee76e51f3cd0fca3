#include "support/faulty_fs.hpp"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace stable_stretch::testing {

namespace {

constexpr std::uint64_t kFileNode = 2;  // the root is FUSE_ROOT_ID
// Room for the largest request the kernel sends with the limits set at INIT.
constexpr std::size_t kRequestRoom = std::size_t{1} << 20U;

std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The part of the request body of type T, zeros where the kernel sent less.
template <typename T>
T bodyAs(const char* body, std::size_t size) {
    T value{};
    std::memcpy(&value, body, std::min(size, sizeof value));
    return value;
}

}  // namespace

FaultyFs::FaultyFs(std::string name, std::string content, Caching caching)
    : name_(std::move(name)),
      content_(std::move(content)),
      caching_(caching),
      size_(content_.size()),
      request_(kRequestRoom + FUSE_MIN_READ_BUFFER) {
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
    const std::string options = "fd=" + std::to_string(device_) +
                                ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                                ",group_id=" + std::to_string(getgid());
    if (mount("faulty_fs", mountPoint_.c_str(), "fuse", MS_NOSUID | MS_NODEV | MS_RDONLY,
              options.c_str()) != 0) {
        problem_ = reason("cannot mount a FUSE file system");
        return;
    }
    ready_ = true;
    server_ = std::thread([this] { serve(); });
}

FaultyFs::~FaultyFs() {
    if (ready_ && umount2(mountPoint_.c_str(), 0) != 0) {
        umount2(mountPoint_.c_str(), MNT_DETACH);
    }
    stop_ = true;
    if (server_.joinable()) {
        server_.join();
    }
    // Closing the device ends the connection: whatever still uses a detached mount fails.
    if (device_ >= 0) {
        close(device_);
    }
    if (!mountPoint_.empty()) {
        rmdir(mountPoint_.c_str());
    }
}

void FaultyFs::failReads(std::uint64_t from, std::uint64_t to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    faults_.emplace_back(from, to);
}

void FaultyFs::setSize(std::uint64_t size) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        size_ = size;
    }
    // The attributes dropped, then asked for: the kernel cuts or drops its pages on the news.
    notifyInvalidate(-1);
    struct stat status {};
    stat(path().c_str(), &status);
}

void FaultyFs::dropCachedPages() { notifyInvalidate(0); }

void FaultyFs::notifyInvalidate(std::int64_t offset) {
    struct Notice {
        fuse_out_header header;
        fuse_notify_inval_inode_out body;
    } notice{};
    notice.header.len = sizeof notice;
    notice.header.error = FUSE_NOTIFY_INVAL_INODE;
    notice.body.ino = kFileNode;
    notice.body.off = offset;
    notice.body.len = 0;  // to the end
    if (write(device_, &notice, sizeof notice) != static_cast<ssize_t>(sizeof notice)) {
        throw std::system_error(errno, std::generic_category(), "FUSE notice");
    }
}

void FaultyFs::serve() {
    while (!stop_) {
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
        answer(request_.data(), static_cast<std::size_t>(got));
    }
}

void FaultyFs::fileAttributes(void* attributes, bool root) const {
    fuse_attr attr{};
    attr.ino = root ? FUSE_ROOT_ID : kFileNode;
    attr.mode = root ? (S_IFDIR | 0755U) : (S_IFREG | 0444U);
    attr.nlink = root ? 2 : 1;
    attr.uid = getuid();
    attr.gid = getgid();
    attr.blksize = 4096;
    if (!root) {
        const std::lock_guard<std::mutex> lock(mutex_);
        attr.size = size_;
        attr.blocks = (size_ + 511) / 512;
    }
    std::memcpy(attributes, &attr, sizeof attr);
}

void FaultyFs::answer(const char* request, std::size_t length) {
    fuse_in_header header{};
    if (length < sizeof header) {
        return;
    }
    std::memcpy(&header, request, sizeof header);
    const char* body = request + sizeof header;
    const std::size_t bodySize = std::min<std::size_t>(length, header.len) - sizeof header;
    switch (header.opcode) {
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
            const std::string wanted(body, strnlen(body, bodySize));
            if (header.nodeid != FUSE_ROOT_ID || wanted != name_) {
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
            std::uint64_t size = 0;
            bool fails = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                size = size_;
                for (const auto& [from, to] : faults_) {
                    fails = fails || (in.offset < to && from < in.offset + in.size);
                }
            }
            if (fails) {
                ++failedReads_;
                reply(header.unique, -EIO);
                return;
            }
            const std::uint64_t end = std::min<std::uint64_t>(in.offset + in.size, size);
            std::string data;
            if (in.offset < end) {
                data.assign(end - in.offset, '\0');
                if (in.offset < content_.size()) {
                    content_.copy(data.data(),
                                  std::min<std::uint64_t>(end, content_.size()) - in.offset,
                                  in.offset);
                }
            }
            reply(header.unique, 0, data.data(), data.size());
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

void FaultyFs::reply(std::uint64_t unique, int error, const void* body, std::size_t size) {
    std::vector<char> message(sizeof(fuse_out_header) + size);
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(message.size());
    header.error = error;
    header.unique = unique;
    std::memcpy(message.data(), &header, sizeof header);
    if (size > 0) {
        std::memcpy(message.data() + sizeof header, body, size);
    }
    // A request interrupted meanwhile is refused with ENOENT: nothing waits for it then.
    if (write(device_, message.data(), message.size()) < 0) {
        return;
    }
}

}  // namespace stable_stretch::testing
