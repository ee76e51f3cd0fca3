#pragma once
// The driver's reading and answering run in this process over given bytes: from any source,
// from a regular file (a memfd), or through a real pipe fed in chunks of chosen sizes, each
// chunk once the last is read, so that the reads split where the chunks do. O(input).

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/batch_io.hpp"
#include "driver/input_locator.hpp"
#include "reader/mapped_input.hpp"
#include "reader/number_reader.hpp"
#include "support/captured_stream.hpp"
#include "window/sequence_tables.hpp"
#include "window/window_scan.hpp"

namespace stable_stretch::testing {

struct DriverRun {
    bool inputFailed;
    std::string answers;   // what standard output got
    std::string messages;  // what standard error got
};

// answerQueries over `source`, read through a buffer of `bufferSize` bytes; `descriptor`
// (or -1) is the input's, for the locator, and a regular file of at least `mapLeast` bytes
// is lent from a mapping, as runBatch does from MappedInput::kLeast on.
inline DriverRun runDriver(NumberReader::Source source, void* context, int descriptor,
                           std::size_t bufferSize, std::size_t mapLeast = MappedInput::kLeast) {
    // The program-wide variables start at 0 in a process of its own; a value whose read
    // fails stays as it was, so the last run's values are cleared too.
    std::fill_n(sequence, std::clamp<std::int64_t>(sequenceLength, 0, sequenceCapacity()), 0);
    sequenceLength = 0;
    queryCount = 0;
    tolerance = 0;
    std::vector<char> buffer(bufferSize);
    InputLocator locator(source, context, descriptor);
    NumberReader reader(buffer.data(), buffer.size(), &InputLocator::fill, &locator);
    MappedInput mapped(descriptor, MappedInput::kWindow, mapLeast);
    if (mapped.mapped()) {
        reader.lendFrom(&MappedInput::lend, &mapped, &MappedInput::release);
    }
    CapturedStream answers(stdout, STDOUT_FILENO);
    CapturedStream messages(stderr, STDERR_FILENO);
    const AnswerFailures failures = answerQueries(reader, locator);
    const bool flushed = flushAnswerLines();
    return {failures.input || failures.outputError != 0 || !flushed, answers.text(),
            messages.text()};
}

// `bytes` as a regular file, read from its start.
inline DriverRun runOnFile(std::string_view bytes, std::size_t bufferSize,
                           std::size_t mapLeast = MappedInput::kLeast) {
    const int fd = memfd_create("e.in", MFD_CLOEXEC);
    std::size_t written = 0;
    while (fd >= 0 && written < bytes.size()) {
        const ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
        if (got <= 0) {
            break;
        }
        written += static_cast<std::size_t>(got);
    }
    if (fd < 0 || written < bytes.size() || lseek(fd, 0, SEEK_SET) != 0) {
        throw std::runtime_error("cannot make the input file");
    }
    int descriptor = fd;
    DriverRun run = runDriver(&readFileDescriptor, &descriptor, fd, bufferSize, mapLeast);
    close(fd);
    return run;
}

// A pipe whose writer puts in the next chunk only once every byte before it has been read.
class ChunkedPipe {
public:
    // Chunks of at most this size are written at once (PIPE_BUF), so a read takes a whole
    // chunk or part of one, never parts of two.
    static constexpr std::size_t kLargestChunk = 4096;

    // `chunks` are used in turn, again from the first when they run out; 0 counts as 1.
    ChunkedPipe(std::string_view bytes, std::vector<std::size_t> chunks)
        : bytes_(bytes), chunks_(std::move(chunks)) {
        if (pipe2(ends_, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        if (chunks_.empty()) {
            chunks_.push_back(kLargestChunk);
        }
        writer_ = std::thread([this] { feed(); });
    }
    ~ChunkedPipe() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        writer_.join();
        close(ends_[0]);
    }
    ChunkedPipe(const ChunkedPipe&) = delete;
    ChunkedPipe& operator=(const ChunkedPipe&) = delete;
    ChunkedPipe(ChunkedPipe&&) = delete;
    ChunkedPipe& operator=(ChunkedPipe&&) = delete;

    [[nodiscard]] int readEnd() const { return ends_[0]; }

    // A NumberReader::Source: read(2) on the pipe, counting what it takes.
    static std::ptrdiff_t read(void* context, char* buffer, std::size_t capacity) {
        auto& self = *static_cast<ChunkedPipe*>(context);
        const ssize_t got = ::read(self.ends_[0], buffer, capacity);
        if (got > 0) {
            {
                const std::lock_guard<std::mutex> lock(self.mutex_);
                self.taken_ += static_cast<std::size_t>(got);
            }
            self.changed_.notify_all();
        }
        return got;
    }

private:
    void feed() {
        std::size_t at = 0;
        for (std::size_t turn = 0; at < bytes_.size(); ++turn) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this, at] { return stop_ || taken_ == at; });
                if (stop_) {
                    break;
                }
            }
            const std::size_t chunk = std::clamp<std::size_t>(
                chunks_[turn % chunks_.size()], 1, std::min(kLargestChunk, bytes_.size() - at));
            if (write(ends_[1], bytes_.data() + at, chunk) != static_cast<ssize_t>(chunk)) {
                break;
            }
            at += chunk;
        }
        close(ends_[1]);
    }

    std::string_view bytes_;
    std::vector<std::size_t> chunks_;
    int ends_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t taken_ = 0;
    bool stop_ = false;
    std::thread writer_;
};

// `bytes` through a pipe, written in `chunks`.
inline DriverRun runThroughPipe(std::string_view bytes, const std::vector<std::size_t>& chunks,
                                std::size_t bufferSize) {
    ChunkedPipe pipe(bytes, chunks);
    return runDriver(&ChunkedPipe::read, &pipe, pipe.readEnd(), bufferSize);
}

}  // namespace stable_stretch::testing
